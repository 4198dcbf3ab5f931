// The status picture: the exact shapes drawn, the pixels they leave in a real
// window, and the objects and device contexts given back.
#include <functional>
#include <string>
#include <vector>

#include "Embed.h"
#include "GdiRecorder.h"
#include "TestFolder.h"

namespace {

const COLORREF BLACK = RGB(0, 0, 0), WHITE = RGB(255, 255, 255), RED = RGB(255, 0, 0);

std::string describe(COLORREF colour) {
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(colour));
    return text;
}

// One embed with a window of the given client size, painted on demand.
class Painted {
  public:
    Painted(int width, int height) : browser(width, height), window(browser.npWindow()) {
        embed.setWindow(window);
        pumpMessages();
    }
    PluginInstance& instance() { return embed.instance(); }
    std::vector<DrawCall> paint(int32 state, int32 percent) {
        instance().state = state;
        instance().progressPercent = percent;
        GdiRecorder recorder;
        instance().paintStatus();
        return recorder.drawn;
    }
    COLORREF pixel(int x, int y) {
        HDC dc = GetDC(browser.child.window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(browser.child.window, dc);
        return colour;
    }
    void expectPixel(int x, int y, COLORREF expected, const char* what) {
        COLORREF actual = pixel(x, y);
        EXPECT_EQ(expected, actual) << what << " at (" << x << ", " << y << "): expected "
                                    << describe(expected) << ", found " << describe(actual);
    }

    Embed embed;
    BrowserWindow browser;
    NPWindow window;
};

DrawCall rectangle(int left, int top, int right, int bottom) {
    return {"Rectangle", {{left, top}, {right, bottom}}};
}

DrawCall polygon(std::vector<POINT> points) {
    return {"Polygon", points};
}

std::string describe(const std::vector<DrawCall>& calls) {
    std::string text;
    for (const DrawCall& call : calls) {
        text += call.shape + "(";
        for (size_t i = 0; i < call.points.size(); ++i)
            text +=
                (i ? " " : "") + std::to_string(call.points[i].x) + "," + std::to_string(call.points[i].y);
        text += ") ";
    }
    return text;
}

void expectDrawn(const std::vector<DrawCall>& expected, const std::vector<DrawCall>& actual) {
    bool same = expected.size() == actual.size();
    for (size_t i = 0; same && i < expected.size(); ++i)
        same = expected[i].shape == actual[i].shape && expected[i].points == actual[i].points;
    EXPECT_TRUE(same) << "expected " << describe(expected) << "\n   found " << describe(actual);
}

class StatusTest : public ::testing::Test {
  protected:
    StartedModule module;
    TestFolder folder;
};

} // namespace

TEST_F(StatusTest, ProgressBar) {
    struct BarCase {
        const char* name;
        int width, height;
        int32 percent;
        RECT frame, fill;
    };
    const BarCase cases[] = {
        {"400x300 at 50%", 400, 300, 50, {100, 140, 300, 160}, {102, 142, 201, 159}},
        {"400x300 at 0%", 400, 300, 0, {100, 140, 300, 160}, {102, 142, 103, 159}},
        {"400x300 at 100%", 400, 300, 100, {100, 140, 300, 160}, {102, 142, 299, 159}},
        {"1000x800 at 100%, both clamps", 1000, 800, 100, {400, 390, 600, 410}, {402, 392, 599, 409}},
        {"150x100 at 33%", 150, 100, 33, {38, 44, 112, 56}, {40, 46, 64, 55}},
        {"above 100% draws as 100%", 400, 300, 150, {100, 140, 300, 160}, {102, 142, 299, 159}},
        {"below 0% draws as 0%", 400, 300, -20, {100, 140, 300, 160}, {102, 142, 103, 159}},
        {"narrower than 8 pixels gets no fill", 6, 100, 100, {2, 44, 4, 56}, {4, 46, 5, 55}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        Painted painted(c.width, c.height);
        auto drawn = painted.paint(STATE_LOADING, c.percent);
        const RECT& f = c.frame;
        const RECT& b = c.fill;
        expectDrawn({rectangle(0, 0, c.width + 1, c.height + 1), rectangle(f.left, f.top, f.right, f.bottom),
                     rectangle(b.left, b.top, b.right, b.bottom)},
                    drawn);

        // The frame's white edges, with black outside and in the gap inside.
        int cy = (f.top + f.bottom) / 2, cx = (f.left + f.right) / 2;
        painted.expectPixel(f.left, cy, WHITE, "frame left edge");
        painted.expectPixel(f.right - 1, cy, WHITE, "frame right edge");
        painted.expectPixel(cx, f.top, WHITE, "frame top edge");
        painted.expectPixel(cx, f.bottom - 1, WHITE, "frame bottom edge");
        painted.expectPixel(f.left - 1, cy, BLACK, "left of the frame");
        painted.expectPixel(f.right, cy, BLACK, "right of the frame");
        painted.expectPixel(cx, f.top - 1, BLACK, "above the frame");
        if (f.right - f.left > 3) painted.expectPixel(f.left + 1, cy, BLACK, "gap inside the frame");
        painted.expectPixel(0, 0, BLACK, "field's top left");
        // Pixels beyond the null driver's screen cannot be read back.
        if (c.height <= GetSystemMetrics(SM_CYSCREEN))
            painted.expectPixel(c.width - 1, c.height - 1, BLACK, "field's bottom right");

        // The fill, drawn without outline: one pixel short of its right and
        // bottom coordinates.
        if (b.right - b.left >= 2) {
            painted.expectPixel(b.left, cy, WHITE, "fill's left end");
            painted.expectPixel(b.right - 2, cy, WHITE, "fill's right end");
            painted.expectPixel(b.right - 1, cy, BLACK, "after the fill");
            painted.expectPixel(b.left, b.top, WHITE, "fill's top");
            painted.expectPixel(b.left, b.top - 1, BLACK, "gap above the fill");
            painted.expectPixel(b.left, b.bottom - 2, WHITE, "fill's bottom");
            painted.expectPixel(b.left, b.bottom - 1, BLACK, "gap below the fill");
        } else {
            painted.expectPixel(b.left, cy, BLACK, "no fill");
        }
    }
}

TEST_F(StatusTest, FailureMark) {
    Painted painted(400, 300);
    auto drawn = painted.paint(STATE_FAILED, 50);
    expectDrawn({rectangle(0, 0, 401, 301), polygon({{163, 131}, {220, 188}, {238, 170}, {181, 113}}),
                 polygon({{163, 170}, {181, 188}, {238, 131}, {220, 113}}),
                 polygon({{164, 131}, {220, 187}, {237, 170}, {181, 114}})},
                drawn);
    painted.expectPixel(200, 150, RED, "centre of the cross");
    painted.expectPixel(176, 126, RED, "inside the first bar");
    painted.expectPixel(176, 174, RED, "inside the second bar");
    painted.expectPixel(163, 131, WHITE, "first bar's outline");
    painted.expectPixel(163, 170, WHITE, "second bar's outline");
    painted.expectPixel(191, 142, RED, "second bar's outline covered where the bars cross");
    painted.expectPixel(163, 113, BLACK, "corner of the square");
    painted.expectPixel(200, 120, BLACK, "between the arms");
}

TEST_F(StatusTest, RunningDrawsTheBarLikeLoading) {
    Painted painted(400, 300);
    auto loading = painted.paint(STATE_LOADING, 40);
    auto running = painted.paint(STATE_RUNNING, 40);
    expectDrawn(loading, running);
}

TEST_F(StatusTest, NoWindowNoGdi) {
    Embed embed;
    GdiRecorder recorder;
    embed.instance().paintStatus();
    NPWindow nullHandle = {};
    nullHandle.type = NPWindowTypeWindow;
    embed.instance().npWindow = &nullHandle;
    embed.instance().paintStatus();
    EXPECT_EQ(0, recorder.calls);
}

TEST_F(StatusTest, EveryObjectAndContextIsGivenBack) {
    Painted painted(200, 120);
    GdiRecorder recorder;
    for (int i = 0; i < 3000; ++i) {
        painted.instance().state = (i % 3 == 0) ? STATE_FAILED : STATE_LOADING;
        painted.instance().progressPercent = i % 101;
        painted.instance().paintStatus();
    }
    EXPECT_EQ(0, recorder.objectsCreated) << "stock pens and brushes only";
    EXPECT_EQ(0, recorder.objectsDeleted);
    EXPECT_EQ(0, recorder.deletesRefused) << "an object was deleted while still selected";
    EXPECT_EQ(3000, recorder.contextsTaken);
    EXPECT_EQ(3000, recorder.contextsReleased);
}

TEST_F(StatusTest, WorldWritesDrawOnlyWhatChangesOnScreen) {
    // 150 x 100: a bar of 70 fill pixels, so 33% and 34% fill alike (23);
    // its fill starts at x = 40, between y = 46 and 55.
    Painted painted(150, 100);
    NPStream streams[2] = {};
    NPStream* stream = &streams[0];
    uint16 type;
    auto open = [&](NPStream& next) {
        next.url = "http://x/w.kvw";
        next.end = 100;
        stream = &next;
        ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&painted.embed.npp, nullptr, stream, 0, &type));
    };
    open(streams[0]);
    auto write = [&](int32 length) {
        static char bytes[100] = "KVW";
        NPP_Write(&painted.embed.npp, stream, 0, length, bytes);
    };
    HWND child = painted.browser.child.window;
    // What a step draws: nothing, the whole picture (field, frame and
    // fill), or only the strip of the fill between its old and new ends.
    enum Drawn { NOTHING, STRIP, WHOLE };
    struct Step {
        const char* name;
        std::function<void()> act;
        Drawn drawn;
        RECT shape;  // the strip, or the whole picture's fill
        int fillEnd; // the first pixel after the fill on its rows
    };
    const Step steps[] = {
        {"first write, to 33%: the fill grows from the picture shown at 0%", [&] { write(33); }, STRIP,
         {40, 46, 64, 55}, 63},
        {"to 34%, the same fill", [&] { write(1); }, NOTHING, {}, 0},
        {"no bytes", [&] { write(0); }, NOTHING, {}, 0},
        {"to 35%, one pixel more", [&] { write(1); }, STRIP, {63, 46, 65, 55}, 64},
        {"resized without a paint, then written",
         [&] {
             SetWindowPos(child, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
             write(0);
         },
         WHOLE, {52, 46, 86, 55}, 85},
        {"another state, the same fill",
         [&] {
             painted.instance().state = STATE_RUNNING;
             write(0);
         },
         WHOLE, {52, 46, 86, 55}, 85},
        {"nothing changed", [&] { write(0); }, NOTHING, {}, 0},
        {"WM_PAINT always draws",
         [&] {
             InvalidateRect(child, nullptr, FALSE);
             UpdateWindow(child);
         },
         WHOLE, {52, 46, 86, 55}, 85},
        {"a new world at 10%: the fill shrinks",
         [&] {
             open(streams[1]);
             write(10);
         },
         STRIP, {61, 46, 86, 55}, 61},
    };
    // The pixels of the row through the fill and of its top row.
    auto rows = [&] {
        std::vector<COLORREF> pixels;
        for (int y : {46, 50})
            for (int x = 0; x < 200; ++x)
                pixels.push_back(painted.pixel(x, y));
        return pixels;
    };
    pumpMessages();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        GdiRecorder recorder;
        step.act();
        if (step.drawn == NOTHING) {
            EXPECT_EQ(0, recorder.calls) << "not even a device context";
            continue;
        }
        const RECT& r = step.shape;
        if (step.drawn == WHOLE) {
            ASSERT_EQ(3u, recorder.drawn.size()) << describe(recorder.drawn);
            expectDrawn({rectangle(r.left, r.top, r.right, r.bottom)}, {recorder.drawn[2]});
        } else {
            expectDrawn({rectangle(r.left, r.top, r.right, r.bottom)}, recorder.drawn);
        }
        painted.expectPixel(step.fillEnd - 1, 50, WHITE, "fill's right end");
        painted.expectPixel(step.fillEnd, 50, BLACK, "after the fill");
        // What a strip leaves is what the whole picture draws.
        std::vector<COLORREF> shown = rows();
        painted.instance().paintStatus();
        EXPECT_TRUE(shown == rows()) << "the window differs from the whole picture";
    }
}
