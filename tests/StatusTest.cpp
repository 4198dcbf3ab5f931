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
    // 150 x 100: a bar of 70 fill pixels, so 33% and 34% fill alike (23).
    Painted painted(150, 100);
    NPStream stream = {};
    stream.url = "http://x/w.kvw";
    stream.end = 100;
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&painted.embed.npp, nullptr, &stream, 0, &type));
    auto write = [&](int32 length) {
        static char bytes[100] = "KVW";
        NPP_Write(&painted.embed.npp, &stream, 0, length, bytes);
    };
    HWND child = painted.browser.child.window;
    struct Step {
        const char* name;
        std::function<void()> act;
        size_t shapes; // shapes drawn: 0 for none, 3 for a bar
        int fillRight; // the fill's right coordinate when a bar is drawn
    };
    const Step steps[] = {
        {"first write, to 33%", [&] { write(33); }, 3, 40 + 1 + 23},
        {"to 34%, the same fill", [&] { write(1); }, 0, 0},
        {"no bytes", [&] { write(0); }, 0, 0},
        {"to 35%, one pixel more", [&] { write(1); }, 3, 40 + 1 + 24},
        {"resized without a paint, then written",
         [&] {
             SetWindowPos(child, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
             write(0);
         },
         3, 52 + 1 + 33},
        {"another state, the same fill",
         [&] {
             painted.instance().state = STATE_RUNNING;
             write(0);
         },
         3, 52 + 1 + 33},
        {"nothing changed", [&] { write(0); }, 0, 0},
        {"WM_PAINT always draws",
         [&] {
             InvalidateRect(child, nullptr, FALSE);
             UpdateWindow(child);
         },
         3, 52 + 1 + 33},
    };
    pumpMessages();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        GdiRecorder recorder;
        step.act();
        if (step.shapes == 0) {
            EXPECT_EQ(0, recorder.calls) << "not even a device context";
            continue;
        }
        ASSERT_EQ(step.shapes, recorder.drawn.size()) << describe(recorder.drawn);
        EXPECT_EQ(step.fillRight, recorder.drawn[2].points[1].x) << describe(recorder.drawn);
        painted.expectPixel(step.fillRight - 2, recorder.drawn[2].points[0].y, WHITE, "fill's right end");
        painted.expectPixel(step.fillRight - 1, recorder.drawn[2].points[0].y, BLACK, "after the fill");
    }
}
