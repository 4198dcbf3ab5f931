// The window hook: the per-instance entry, the dispatch table, the window's
// last message, and windows that other parties hook after the instance.
#include <cstring>
#include <utility>
#include <vector>

#include "BrowserDeeds.h"
#include "Embed.h"
#include "ReusingHeap.h"
#include "TestFolder.h"
#include "viewer/protocol.h"

namespace {

class HookTest : public ::testing::Test {
  protected:
    StartedModule module;
    TestFolder folder;
};

// Another party's subclass procedure, installed on top of the plug-in's.
struct OtherParty {
    static WNDPROC previous;
    static int calls;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        ++calls;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    static void hook(HWND window) {
        calls = 0;
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OtherParty::procedure)));
    }
    static void unhook(HWND window) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
};
WNDPROC OtherParty::previous;
int OtherParty::calls;

} // namespace

TEST_F(HookTest, EntryIsExecutableCodeThatCarriesTheObject) {
    BrowserWindow browser;
    Embed embed;
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    PluginInstance& p = embed.instance();
    ASSERT_NE(nullptr, p.thunk);
    const unsigned char* code = p.thunk->code;
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(code), procedureOf(browser.child.window));

#ifdef _WIN64
    // mov rcx, object; mov rax, procedure; jmp rax
    UINT64 object, target;
    memcpy(&object, code + 2, 8);
    memcpy(&target, code + 12, 8);
    EXPECT_EQ(0x48, code[0]);
    EXPECT_EQ(0xB9, code[1]);
    EXPECT_EQ(reinterpret_cast<UINT64>(static_cast<WindowHook*>(&p)), object);
    EXPECT_EQ(0x48, code[10]);
    EXPECT_EQ(0xB8, code[11]);
    EXPECT_EQ(reinterpret_cast<UINT64>(&WindowHook::hookProcedure), target);
    EXPECT_EQ(0xFF, code[20]);
    EXPECT_EQ(0xE0, code[21]);
#else
    // mov dword [esp+4], object; jmp procedure
    const unsigned char prefix[4] = {0xC7, 0x44, 0x24, 0x04};
    EXPECT_EQ(0, memcmp(prefix, code, 4));
    DWORD object, displacement;
    memcpy(&object, code + 4, 4);
    memcpy(&displacement, code + 9, 4);
    EXPECT_EQ(reinterpret_cast<DWORD>(static_cast<WindowHook*>(&p)), object);
    EXPECT_EQ(0xE9, code[8]);
    EXPECT_EQ(reinterpret_cast<DWORD>(&WindowHook::hookProcedure),
              reinterpret_cast<DWORD>(code) + 13 + displacement);
#endif

    MEMORY_BASIC_INFORMATION memory;
    ASSERT_EQ(sizeof memory, VirtualQuery(code, &memory, sizeof memory));
    EXPECT_EQ(static_cast<DWORD>(PAGE_EXECUTE_READ), memory.Protect) << "executable, not writable";
    EXPECT_EQ(static_cast<DWORD>(MEM_PRIVATE), memory.Type);
}

// The entries' pages are writable only while an entry is written: after a
// hook, a second hook on the same pages, an entry turned into a forwarder
// (while the other entries on its pages still run) and an entry given back,
// every page of every entry is executable and read-only again.
TEST_F(HookTest, EntryPagesAreWritableOnlyWhileWritten) {
    auto protection = [](const void* address) {
        MEMORY_BASIC_INFORMATION memory = {};
        VirtualQuery(address, &memory, sizeof memory);
        return memory.Protect;
    };
    auto expectSealed = [&](const ThunkSlot* slot, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(static_cast<DWORD>(PAGE_EXECUTE_READ), protection(slot));
        EXPECT_EQ(static_cast<DWORD>(PAGE_EXECUTE_READ),
                  protection(reinterpret_cast<const char*>(slot + 1) - 1));
    };
    BrowserWindow first, second;
    first.child.privateAnswer = 7;
    NPWindow a = first.npWindow(), b = second.npWindow();
    ThunkSlot* orphaned;
    {
        Embed one, two;
        one.setWindow(a);
        two.setWindow(b);
        orphaned = one.instance().thunk;
        expectSealed(orphaned, "hooked");
        expectSealed(two.instance().thunk, "hooked beside it");
        OtherParty::hook(first.child.window);
    } // the first entry becomes a forwarder, the second is given back
    expectSealed(orphaned, "forwarding");
    EXPECT_EQ(7, SendMessageA(first.child.window, 1027, 0, 0)) << "the forwarder still runs";
    OtherParty::unhook(first.child.window);
    DestroyWindow(first.child.window); // the forwarder gives its slot back
    expectSealed(orphaned, "given back");
}

TEST_F(HookTest, MessagesOutsideTheTableReachTheFormerProcedure) {
    BrowserWindow browser;
    Embed embed;
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    browser.child.privateAnswer = 0x5A5A;
    const UINT outside[] = {1027, 1028, 1039, 1040, 1042, WM_USER + 100};
    for (UINT message : outside) {
        SCOPED_TRACE(message);
        browser.child.log.clear();
        EXPECT_EQ(0x5A5A, SendMessageA(browser.child.window, message, 0x11223344, -5));
        auto got = browser.child.received(message);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(0x11223344u, got[0].wParam);
        EXPECT_EQ(-5, got[0].lParam);
    }
}

TEST_F(HookTest, TableMessagesAreConsumed) {
    BrowserWindow browser;
    RecordingWindow viewer(nullptr, 50, 50, false);
    Embed embed;
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    PluginInstance& p = embed.instance();
    browser.child.privateAnswer = 77;
    pumpMessages();

    for (HWND known : {static_cast<HWND>(nullptr), viewer.window}) {
        SCOPED_TRACE(known ? "with a viewer window" : "without a viewer window");
        p.viewerWindow = known;
        browser.child.log.clear();
        EXPECT_EQ(0, SendMessageA(browser.child.window, WM_SIZE, 0, MAKELPARAM(10, 10)));
        InvalidateRect(browser.child.window, nullptr, FALSE);
        UpdateWindow(browser.child.window);
        for (UINT silent = 1034; silent <= 1038; ++silent)
            EXPECT_EQ(0, SendMessageA(browser.child.window, silent, 1, 2)) << silent;
        EXPECT_FALSE(browser.child.receivedAny(WM_SIZE));
        EXPECT_FALSE(browser.child.receivedAny(WM_PAINT));
        for (UINT silent = 1034; silent <= 1038; ++silent)
            EXPECT_FALSE(browser.child.receivedAny(silent)) << silent;
        EXPECT_EQ(known ? 1u : 0u, takePosted(viewer.window, VWM_RESIZE).size());
        EXPECT_EQ(known ? 1u : 0u, takePosted(viewer.window, VWM_PAINT).size());
    }
}

TEST_F(HookTest, PaintDrawsTheStatusOnlyWithoutAViewer) {
    BrowserWindow browser(400, 300);
    RecordingWindow viewer(nullptr, 50, 50, false);
    Embed embed;
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    PluginInstance& p = embed.instance();
    HDC dc = GetDC(browser.child.window);
    const int frameX = 100, frameY = 150; // the progress bar frame's left edge at 400 x 300

    p.viewerWindow = viewer.window;
    SetPixel(dc, frameX, frameY, RGB(0, 0, 255));
    InvalidateRect(browser.child.window, nullptr, FALSE);
    UpdateWindow(browser.child.window);
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, frameX, frameY)) << "with a viewer nothing is drawn";
    EXPECT_EQ(1u, takePosted(viewer.window, VWM_PAINT).size());

    p.viewerWindow = nullptr;
    InvalidateRect(browser.child.window, nullptr, FALSE);
    UpdateWindow(browser.child.window);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, frameX, frameY)) << "the frame of the progress bar";
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 5)) << "the black field";
    ReleaseDC(browser.child.window, dc);

    RECT update;
    EXPECT_FALSE(GetUpdateRect(browser.child.window, &update, FALSE)) << "the paint validated the window";
}

// A browser that painted its window before it handed it over leaves nothing
// to repaint: the hook invalidates the window, so the status picture appears
// with the next paint instead of after the next change.
TEST_F(HookTest, WindowPaintedBeforeItIsGivenShowsTheStatus) {
    BrowserWindow browser(400, 300);
    browser.paintNow();
    RECT update;
    ASSERT_FALSE(GetUpdateRect(browser.child.window, &update, FALSE));
    Embed embed;
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    UpdateWindow(browser.child.window);
    HDC dc = GetDC(browser.child.window);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 100, 150)) << "the frame of the progress bar";
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 5)) << "the black field";
    ReleaseDC(browser.child.window, dc);
}

TEST_F(HookTest, LastMessageRunsTheFormerProcedureThenUnhooks) {
    Embed embed;
    PluginInstance& p = embed.instance();
    {
        BrowserWindow browser;
        NPWindow window = browser.npWindow();
        embed.setWindow(window);
        LONG_PTR thunk = p.thunkAddress();
        LONG_PTR duringLastMessage = 0;
        browser.child.watcher = [&](const ReceivedMessage& m) {
            if (m.message == WM_NCDESTROY) duringLastMessage = procedureOf(browser.child.window);
        };
        DestroyWindow(browser.child.window);
        EXPECT_EQ(thunk, duringLastMessage) << "the former procedure runs before the hook comes out";
        EXPECT_EQ(nullptr, p.pluginWindow);
        EXPECT_EQ(&window, p.npWindow) << "the browser's NPWindow stays until the next NPP_SetWindow";
    }
    // The instance lives on and takes a new window.
    BrowserWindow next;
    NPWindow window = next.npWindow();
    embed.setWindow(window);
    EXPECT_EQ(next.child.window, p.pluginWindow);
    LONG_PTR own = procedureOf(p.previousWndProc);
    EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&embed.npp, nullptr));
    EXPECT_EQ(own, procedureOf(next.child.window));
}

// A browser that ends the embed from its window's last message (its own
// procedure runs inside the hook's), or from inside a message that the
// table does not handle: the hook touches nothing of the instance afterwards.
TEST_F(HookTest, FormerProcedureEndsTheEmbed) {
    const UINT messages[] = {WM_NCDESTROY, WM_USER + 3};
    for (UINT ending : messages) {
        SCOPED_TRACE(ending);
        BrowserWindow browser;
        LONG_PTR own = procedureOf(browser.child.window);
        NPWindow window = browser.npWindow();
        Embed embed;
        embed.setWindow(window);
        BrowserDeeds deeds(module.table, &embed.npp, browser);
        browser.child.watcher = [&](const ReceivedMessage& m) {
            if (m.message == ending && !deeds.performed) deeds.perform(DEED_DESTROY_EMBED);
        };
        FreedMemoryWatch freed;
        HWND child = browser.child.window;
        if (ending == WM_NCDESTROY) {
            DestroyWindow(browser.frame.window);
        } else {
            EXPECT_EQ(0, SendMessageA(child, ending, 1, 2));
            EXPECT_EQ(own, procedureOf(child)) << "the window has its own procedure back";
        }
        EXPECT_EQ(1, deeds.performed);
        EXPECT_EQ(nullptr, embed.npp.pdata);
        EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
    }
}

// The browser ends the embed from its window's last message while another
// party's procedure lies over the entry: the entry, turned into a forwarder
// after the message that would have given it back, is given back all the
// same (the pool hands out the slot given back last first).
TEST_F(HookTest, EntryOfAnEmbedEndedInTheLastMessageUnderAnotherPartyIsGivenBack) {
    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    Embed embed;
    embed.setWindow(window);
    ThunkSlot* entry = embed.instance().thunk;
    OtherParty::hook(browser.child.window);
    BrowserDeeds deeds(module.table, &embed.npp, browser);
    browser.child.watcher = [&](const ReceivedMessage& m) {
        if (m.message == WM_NCDESTROY && !deeds.performed) deeds.perform(DEED_DESTROY_EMBED);
    };
    DestroyWindow(browser.frame.window);
    ASSERT_EQ(1, deeds.performed);
    BrowserWindow next;
    NPWindow nextWindow = next.npWindow();
    Embed second;
    second.setWindow(nextWindow);
    EXPECT_EQ(entry, second.instance().thunk);
}

// The browser destroys its window while the embed lives, and ends the embed later.
TEST_F(HookTest, BrowserWindowDestroyedUnderALivingEmbed) {
    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    Embed embed;
    embed.setWindow(window);
    BrowserDeeds deeds(module.table, &embed.npp, browser);
    deeds.perform(DEED_DESTROY_WINDOW);
    EXPECT_FALSE(IsWindow(static_cast<HWND>(window.window)));
    EXPECT_EQ(nullptr, embed.instance().pluginWindow);
    SendMessageA(static_cast<HWND>(window.window), WM_PAINT, 0, 0); // a handle that names no window
    FreedMemoryWatch freed;
    EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&embed.npp, nullptr));
    EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
}

TEST_F(HookTest, TwoInstancesNeverCrossMessages) {
    BrowserWindow browserA, browserB;
    RecordingWindow viewerA(nullptr, 50, 50, false), viewerB(nullptr, 50, 50, false);
    Embed a, b;
    NPWindow windowA = browserA.npWindow(), windowB = browserB.npWindow();
    a.setWindow(windowA);
    b.setWindow(windowB);
    takePosted(viewerA.window, VWM_RESIZE);
    a.instance().viewerWindow = viewerA.window;
    b.instance().viewerWindow = viewerB.window;
    EXPECT_NE(a.instance().thunkAddress(), b.instance().thunkAddress());

    SendMessageA(browserA.child.window, 1027, 1, 0xA);
    SendMessageA(browserB.child.window, 1027, 2, 0xB);
    ASSERT_EQ(1u, browserA.child.received(1027).size());
    ASSERT_EQ(1u, browserB.child.received(1027).size());
    EXPECT_EQ(0xA, browserA.child.received(1027)[0].lParam);
    EXPECT_EQ(0xB, browserB.child.received(1027)[0].lParam);

    SendMessageA(browserB.child.window, WM_SIZE, 0, 0);
    EXPECT_TRUE(takePosted(viewerA.window, VWM_RESIZE).empty());
    EXPECT_EQ(1u, takePosted(viewerB.window, VWM_RESIZE).size());
}

TEST_F(HookTest, WindowHookedByAnotherPartyOutlivesTheInstance) {
    BrowserWindow browser;
    LONG_PTR own = procedureOf(browser.child.window);
    browser.child.privateAnswer = 42;
    {
        Embed embed;
        NPWindow window = browser.npWindow();
        embed.setWindow(window);
        OtherParty::hook(browser.child.window);
        EXPECT_EQ(nullptr, embed.instance().unhookWindow()) << "the entry is no longer on top";
        EXPECT_EQ(browser.child.window, embed.instance().pluginWindow);
    } // the instance is deleted while the other party's chain still calls its entry

    browser.child.log.clear();
    EXPECT_EQ(42, SendMessageA(browser.child.window, 1027, 3, 4));
    EXPECT_EQ(0, SendMessageA(browser.child.window, WM_SIZE, 0, 0));
    EXPECT_EQ(1u, browser.child.received(1027).size()) << "messages go on to the browser's procedure";
    EXPECT_EQ(1u, browser.child.received(WM_SIZE).size()) << "nothing is dispatched to the deleted instance";
    EXPECT_EQ(2, OtherParty::calls);

    OtherParty::unhook(browser.child.window);
    EXPECT_NE(own, procedureOf(browser.child.window)) << "the forwarder is back on top";
    EXPECT_EQ(42, SendMessageA(browser.child.window, 1036, 0, 0))
        << "forwarded, not answered by a silent row";
    DestroyWindow(browser.child.window);
    EXPECT_TRUE(browser.child.receivedAny(WM_NCDESTROY));
}

TEST_F(HookTest, RefusedUnhookDoesNotMixTwoWindows) {
    BrowserWindow first, second;
    first.child.privateAnswer = 1;
    second.child.privateAnswer = 2;
    Embed embed;
    PluginInstance& p = embed.instance();
    NPWindow a = first.npWindow(), b = second.npWindow();
    embed.setWindow(a);
    OtherParty::hook(first.child.window);
    embed.setWindow(b); // the first window cannot be unhooked
    EXPECT_EQ(second.child.window, p.pluginWindow);

    EXPECT_EQ(1, SendMessageA(first.child.window, 1027, 0, 0x1));
    EXPECT_EQ(2, SendMessageA(second.child.window, 1027, 0, 0x2));
    ASSERT_EQ(1u, first.child.received(1027).size()) << "the first window's messages reach its own procedure";
    ASSERT_EQ(1u, second.child.received(1027).size());
    EXPECT_EQ(0x1, first.child.received(1027)[0].lParam);
    EXPECT_EQ(0x2, second.child.received(1027)[0].lParam);

    first.child.log.clear();
    SendMessageA(first.child.window, WM_SIZE, 0, 0);
    EXPECT_TRUE(first.child.receivedAny(WM_SIZE)) << "the first window is no longer the instance's";
    second.child.log.clear();
    SendMessageA(second.child.window, WM_SIZE, 0, 0);
    EXPECT_FALSE(second.child.receivedAny(WM_SIZE));
    OtherParty::unhook(first.child.window);
}

TEST(DispatchTable, RowsInTheirDefinedOrder) {
    const UINT expected[] = {WM_SIZE,
                             WM_PAINT,
                             PWM_VIEWER_READY,
                             PWM_GET_URL,
                             PWM_URL_READ_OPEN,
                             PWM_URL_READ_CLOSE,
                             PWM_URL_READ_BLOCK,
                             PWM_URL_READ_BYTE,
                             PWM_QUERY,
                             1034,
                             1035,
                             1036,
                             1037,
                             1038,
                             PWM_STATUS,
                             PWM_OUT_OF_VIDEO_MEMORY,
                             PWM_KCL_EVENT,
                             PWM_GET_MOVEMENT_VALUES,
                             PWM_MOUSE_ENTER,
                             PWM_MOUSE_LEAVE,
                             PWM_FETCH_FILE,
                             PWM_ENTITY_CREATED,
                             PWM_CANCEL_FETCH,
                             PWM_ENTITY_ACTIVATED,
                             WM_COPYDATA};
    ASSERT_EQ(static_cast<int>(sizeof expected / sizeof expected[0]), PluginInstance::routeCount);
    for (int i = 0; i < PluginInstance::routeCount; ++i)
        EXPECT_EQ(expected[i], PluginInstance::routes[i].message) << "row " << i + 1;
}

namespace {

// A procedure of the test's own that answers the window handle it was
// called with: what an entry put in place of the window is the answer.
#ifdef _WIN64
const unsigned char ANSWER_FIRST_ARGUMENT[] = {0x48, 0x89, 0xC8, 0xC3}; // mov rax, rcx; ret
#else
const unsigned char ANSWER_FIRST_ARGUMENT[] = {0x8B, 0x44, 0x24, 0x04,
                                               0xC2, 0x10, 0x00}; // mov eax, [esp+4]; ret 16
#endif

// The procedure in executable pages of their own at address (or anywhere
// for null); null when those pages cannot be had.
WNDPROC placeProcedure(void* address) {
    void* page = VirtualAlloc(address, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!page) return nullptr;
    memcpy(page, ANSWER_FIRST_ARGUMENT, sizeof ANSWER_FIRST_ARGUMENT);
    DWORD former;
    VirtualProtect(page, 4096, PAGE_EXECUTE_READ, &former);
    FlushInstructionCache(GetCurrentProcess(), page, sizeof ANSWER_FIRST_ARGUMENT);
    return reinterpret_cast<WNDPROC>(page);
}

} // namespace

// An entry reaches its procedure wherever that lies, on x86-64 also beyond
// the 2 GiB a relative jump spans, and hands it the object as the window.
TEST(ThunkPool, EntryCallsItsProcedureWithTheObjectWhereverItLies) {
    ThunkSlot* slot = acquireThunk();
    ASSERT_NE(nullptr, slot);
    std::vector<std::pair<const char*, WNDPROC>> procedures = {{"anywhere", placeProcedure(nullptr)}};
#ifdef _WIN64
    // Some multiple of 4 GiB above the entry, farther than rel32 reaches.
    WNDPROC distant = nullptr;
    for (UINT64 apart = 1; !distant && apart < 64; ++apart)
        distant = placeProcedure(reinterpret_cast<char*>(reinterpret_cast<UINT_PTR>(slot) & ~UINT64(0xFFFF)) +
                                 (apart << 32));
    procedures.push_back({"more than 2 GiB away", distant});
#endif
    int object = 0;
    for (const auto& procedure : procedures) {
        SCOPED_TRACE(procedure.first);
        ASSERT_NE(nullptr, procedure.second) << "no pages for the procedure";
        writeThunk(slot, &object, procedure.second);
        WNDPROC entry = reinterpret_cast<WNDPROC>(slot->code);
        EXPECT_EQ(reinterpret_cast<LRESULT>(&object), entry(reinterpret_cast<HWND>(0x1234), WM_USER, 1, 2));
        VirtualFree(reinterpret_cast<void*>(procedure.second), 0, MEM_RELEASE);
    }
    releaseThunk(slot);
}
