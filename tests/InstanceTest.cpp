// The instance from NPP_New to NPP_Destroy: its fields, its temp folder, its
// reset, and the windows NPP_SetWindow gives it.
#include <cstring>
#include <new>
#include <string>

#include "Embed.h"
#include "ReusingHeap.h"
#include "TestFolder.h"
#include "viewer/protocol.h"

namespace {

class InstanceTest : public ::testing::Test {
  protected:
    StartedModule module;
    TestFolder folder;
};

} // namespace

TEST_F(InstanceTest, NewInstanceStartsLoading) {
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR,
              NPP_New(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr));
    Embed embed;
    PluginInstance& p = embed.instance();
    EXPECT_EQ(&embed.npp, p.npp);
    EXPECT_EQ(STATE_LOADING, p.state);
    EXPECT_EQ(nullptr, p.pluginWindow);
    EXPECT_EQ(procedureOf(DefWindowProcA), procedureOf(p.previousWndProc));
    EXPECT_EQ(nullptr, p.npWindow);
    EXPECT_EQ(nullptr, p.viewerWindow);
    EXPECT_EQ(nullptr, p.viewerProcess);
    EXPECT_EQ(nullptr, p.worldRecord);
    EXPECT_EQ(nullptr, p.observer);
    EXPECT_EQ(0, p.launchAttempted + p.worldComplete + p.progressPercent + p.viewerStarted +
                     p.firstFrameNotified);
    EXPECT_STREQ("", p.worldUrl);
    EXPECT_STREQ("", p.baseUrl);
    EXPECT_EQ(nullptr, p.fetches.head);
    EXPECT_EQ(0, p.reads.count);
    EXPECT_EQ(folder.path(), p.tempDir) << "the temp folder without its trailing backslash";
}

TEST_F(InstanceTest, TempFolderCases) {
    struct FolderCase {
        const char* name;
        std::string tmp;
        std::string expected;
    };
    const FolderCase cases[] = {
        {"drive root keeps its colon", "C:\\", "C:"},
        {"no trailing backslash to lose", folder.path(), folder.path()},
        {"257 characters fit", "C:\\" + std::string(253, 'a') + "\\", "C:\\" + std::string(253, 'a')},
        {"260 characters do not fit", "C:\\" + std::string(256, 'a') + "\\", ""},
        {"far too long", "C:\\" + std::string(400, 'a'), ""},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableA("TMP", c.tmp.c_str());
        Embed embed;
        EXPECT_EQ(c.expected, embed.instance().tempDir);
        char name[PATH_BUFFER_SIZE] = "previous";
        if (c.expected.empty()) {
            EXPECT_FALSE(embed.instance().uniqueTempName(".KVC", name)) << "no temp folder, no temp files";
            EXPECT_STREQ("", name);
        }
    }
}

TEST_F(InstanceTest, UniqueTempNamesComeFromTheTempFolder) {
    Embed embed;
    folder.create("tav0.KVC");
    folder.create("tav1.KVC");
    char name[PATH_BUFFER_SIZE];
    ASSERT_TRUE(embed.instance().uniqueTempName(".KVC", name));
    EXPECT_EQ(folder.file("tav2.KVC"), name);
}

TEST_F(InstanceTest, DestroyHandlesMissingInstances) {
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, NPP_Destroy(nullptr, nullptr));
    _NPP empty = {};
    EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&empty, nullptr));
    NPWindow window = {};
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, NPP_SetWindow(nullptr, &window));
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, NPP_SetWindow(&empty, &window));
    Embed embed;
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, NPP_SetWindow(&embed.npp, nullptr));
}

TEST_F(InstanceTest, DestroyAbandonsTheWorldDownloadAndDeletesEveryFile) {
    Embed embed;
    PluginInstance& p = embed.instance();
    NPStream stream = {};
    p.worldRecord = new DownloadRecord(&stream, KIND_WORLD, 0);
    p.worldRecord->createFile(folder.file("temp.kvw").c_str());
    DownloadRecord* fetch = new DownloadRecord(nullptr, KIND_FILE_FETCH, 7);
    snprintf(fetch->path, PATH_BUFFER_SIZE, "%s", folder.file("tav0.KVC").c_str());
    fclose(fopen(fetch->path, "wb"));
    p.fetches.add(fetch);
    DownloadRecord* read = new DownloadRecord(nullptr, KIND_URL_READ, 0);
    read->createFile(folder.file("tav1.dat").c_str());
    p.reads.add(read);
    ASSERT_EQ(3u, folder.files().size());

    module.host.forgetCalls();
    EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&embed.npp, nullptr));
    EXPECT_EQ(nullptr, embed.npp.pdata);
    EXPECT_TRUE(folder.files().empty());
    auto aborts = module.host.callsTo("destroystream");
    ASSERT_EQ(1u, aborts.size()) << "the open world stream is aborted";
    EXPECT_EQ(&stream, aborts[0].stream);
    EXPECT_EQ(NPRES_USER_BREAK, aborts[0].reason);
    EXPECT_EQ(&embed.npp, aborts[0].instance);
}

TEST_F(InstanceTest, ResetStateKeepsWindowAndFolders) {
    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    Embed embed;
    embed.setWindow(window);
    PluginInstance& p = embed.instance();
    strcpy(p.baseUrl, "http://x/dir");
    strcpy(p.worldUrl, "http://x/dir/w.kvw");
    p.state = STATE_FAILED;
    p.launchAttempted = p.worldComplete = p.viewerStarted = p.firstFrameNotified = 1;
    p.progressPercent = 70;
    p.viewerWindow = browser.frame.window;
    p.resetState();
    EXPECT_EQ(STATE_LOADING, p.state);
    EXPECT_STREQ("", p.worldUrl);
    EXPECT_EQ(nullptr, p.viewerWindow);
    EXPECT_EQ(0, p.launchAttempted + p.worldComplete + p.progressPercent + p.viewerStarted +
                     p.firstFrameNotified);
    EXPECT_STREQ("http://x/dir", p.baseUrl);
    EXPECT_EQ(folder.path(), p.tempDir);
    EXPECT_EQ(&window, p.npWindow);
    EXPECT_EQ(browser.child.window, p.pluginWindow);
    EXPECT_EQ(p.thunkAddress(), procedureOf(browser.child.window));
}

TEST_F(InstanceTest, SetWindowCases) {
    BrowserWindow first, second;
    RecordingWindow viewer(nullptr, 100, 100, false);
    LONG_PTR firstOwn = procedureOf(first.child.window), secondOwn = procedureOf(second.child.window);

    Embed embed;
    PluginInstance& p = embed.instance();
    p.viewerWindow = viewer.window;
    NPWindow a = first.npWindow(), again = first.npWindow(), b = second.npWindow();

    // The same window twice: hooked once, the newer NPWindow kept.
    EXPECT_EQ(NPERR_NO_ERROR, embed.setWindow(a));
    EXPECT_EQ(NPERR_NO_ERROR, embed.setWindow(again));
    EXPECT_EQ(&again, p.npWindow);
    EXPECT_EQ(first.child.window, p.pluginWindow);
    EXPECT_EQ(p.thunkAddress(), procedureOf(first.child.window));
    EXPECT_EQ(firstOwn, procedureOf(p.previousWndProc))
        << "hooked once: the former procedure is the browser's";
    EXPECT_EQ(2u, takePosted(viewer.window, VWM_RESIZE).size()) << "a resize after each NPP_SetWindow";

    // A different window: the old one gets its procedure back.
    EXPECT_EQ(NPERR_NO_ERROR, embed.setWindow(b));
    EXPECT_EQ(firstOwn, procedureOf(first.child.window));
    EXPECT_EQ(second.child.window, p.pluginWindow);
    EXPECT_EQ(p.thunkAddress(), procedureOf(second.child.window));
    EXPECT_EQ(&b, p.npWindow);

    // A null window handle: unhooked, nothing hooked, still a resize.
    NPWindow none = {};
    none.type = NPWindowTypeWindow;
    EXPECT_EQ(NPERR_NO_ERROR, embed.setWindow(none));
    EXPECT_EQ(secondOwn, procedureOf(second.child.window));
    EXPECT_EQ(nullptr, p.pluginWindow);
    EXPECT_EQ(nullptr, p.npWindow);
    EXPECT_EQ(2u, takePosted(viewer.window, VWM_RESIZE).size());

    // Without a viewer window nothing is posted.
    p.viewerWindow = nullptr;
    embed.setWindow(a);
    EXPECT_TRUE(takePosted(viewer.window, VWM_RESIZE).empty());
}

TEST_F(InstanceTest, DrawableAfterAWindowLeavesItHookedOnce) {
    BrowserWindow browser;
    LONG_PTR own = procedureOf(browser.child.window);
    Embed embed;
    PluginInstance& p = embed.instance();
    NPWindow window = browser.npWindow();
    embed.setWindow(window);
    NPWindow drawable = browser.npWindow();
    drawable.type = NPWindowTypeDrawable;
    embed.setWindow(drawable);
    EXPECT_EQ(&drawable, p.npWindow);
    drawable.window = nullptr;
    embed.setWindow(drawable);
    EXPECT_EQ(nullptr, p.npWindow) << "the window is forgotten";
    EXPECT_EQ(browser.child.window, p.pluginWindow) << "the window hooked so far stays hooked";
    EXPECT_EQ(p.thunkAddress(), procedureOf(browser.child.window));

    embed.setWindow(window);
    EXPECT_EQ(own, procedureOf(p.previousWndProc)) << "the window is not hooked a second time";
    browser.child.log.clear();
    SendMessageA(browser.child.window, WM_USER + 3, 1, 2);
    EXPECT_EQ(1u, browser.child.received(WM_USER + 3).size());

    NPP_Destroy(&embed.npp, nullptr);
    EXPECT_EQ(own, procedureOf(browser.child.window));
}

TEST_F(InstanceTest, RefusedHookStillRecordsTheWindow) {
    Embed embed;
    NPWindow bogus = {};
    bogus.window = reinterpret_cast<void*>(0x7654);
    bogus.type = NPWindowTypeWindow;
    EXPECT_EQ(NPERR_NO_ERROR, embed.setWindow(bogus)) << "NPP_SetWindow succeeds whatever the hook did";
    EXPECT_EQ(nullptr, embed.instance().pluginWindow);
    EXPECT_EQ(&bogus, embed.instance().npWindow);
}

TEST_F(InstanceTest, LiveInstancesAreFoundByTheirHandleOnly) {
    Embed a, b;
    EXPECT_EQ(&a.instance(), PluginInstance::live(&a.npp));
    EXPECT_EQ(&b.instance(), PluginInstance::live(&b.npp));
    _NPP stranger = {};
    stranger.pdata = &a.instance();
    EXPECT_EQ(nullptr, PluginInstance::live(&stranger)) << "a handle the plug-in never had";
    EXPECT_EQ(nullptr, PluginInstance::live(reinterpret_cast<NPP>(0x12345678)));
    NPP_Destroy(&a.npp, nullptr);
    EXPECT_EQ(nullptr, PluginInstance::live(&a.npp));
    EXPECT_EQ(&b.instance(), PluginInstance::live(&b.npp));
}

namespace {

// What a Java int keeps of a handle.
uint32_t lowBits(NPP npp) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(npp));
}

} // namespace

TEST_F(InstanceTest, LiveInstancesAreFoundByTheLowBitsOfTheirHandle) {
    Embed a, b;
    EXPECT_EQ(&a.instance(), PluginInstance::liveByLowBits(lowBits(&a.npp)));
    EXPECT_EQ(&b.instance(), PluginInstance::liveByLowBits(lowBits(&b.npp)));
    EXPECT_EQ(nullptr, PluginInstance::liveByLowBits(0x12345678));
    EXPECT_EQ(nullptr, PluginInstance::liveByLowBits(0));
    NPP_Destroy(&a.npp, nullptr);
    EXPECT_EQ(nullptr, PluginInstance::liveByLowBits(lowBits(&a.npp)));
    EXPECT_EQ(&b.instance(), PluginInstance::liveByLowBits(lowBits(&b.npp)));
#ifdef _WIN64
    // Two handles some multiple of 4 GiB apart share their low 32 bits:
    // neither is taken for the other, so neither is found by them.
    const SIZE_T PAGE = 4096;
    char* first = static_cast<char*>(VirtualAlloc(nullptr, PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, first);
    char* second = nullptr;
    for (UINT64 apart = 1; !second && apart < 64; ++apart)
        second = static_cast<char*>(
            VirtualAlloc(first + (apart << 32), PAGE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, second) << "no page found 4 GiB apart from " << static_cast<void*>(first);
    NPP one = new (first) _NPP(), other = new (second) _NPP();
    ASSERT_EQ(lowBits(one), lowBits(other));
    ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, one, NP_EMBED, 0, nullptr, nullptr, nullptr));
    ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, other, NP_EMBED, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, PluginInstance::liveByLowBits(lowBits(one))) << "two live handles share the bits";
    NPP_Destroy(one, nullptr);
    EXPECT_EQ(other->pdata, PluginInstance::liveByLowBits(lowBits(other))) << "one left";
    NPP_Destroy(other, nullptr);
    VirtualFree(first, 0, MEM_RELEASE);
    VirtualFree(second, 0, MEM_RELEASE);
#endif
}

// The reusing heap of the test programs tells of a freed block written to
// after its delete, when the block is handed out again or given back, and
// of nothing for a block left alone.
TEST(ReusingHeapTest, WritesAfterDeleteAreReported) {
    struct WriteCase {
        const char* name;
        long writeAt; // -1: no write
        bool handedOutAgain;
        std::vector<std::string> expected;
    };
    const WriteCase cases[] = {
        {"left alone, handed out again", -1, true, {}},
        {"written, handed out again", 5, true, {"offset 5 of a 777-byte block"}},
        {"written, given back", 776, false, {"offset 776 of a 777-byte block"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        long before = heapWritesFound();
        {
            ReusingHeap heap;
            char* block = new char[777];
            const uintptr_t address = reinterpret_cast<uintptr_t>(block);
            delete[] block;
            if (c.writeAt >= 0) reinterpret_cast<volatile char*>(address)[c.writeAt] = 1;
            if (c.handedOutAgain) {
                char* again = new char[777];
                EXPECT_EQ(address, reinterpret_cast<uintptr_t>(again)) << "the address freed last";
                delete[] again;
            }
        }
        std::vector<std::string> written = heapWritesAfterDelete();
        ASSERT_EQ(before + static_cast<long>(c.expected.size()), heapWritesFound());
        EXPECT_EQ(c.expected, std::vector<std::string>(written.end() - c.expected.size(), written.end()));
    }
}

// The guard that code holds across anything that can pump messages or run
// script: it reports an object gone once its destructor has run, also when a
// new object has been given the same address, and every guard watching the
// object hears of it, however they were nested.
TEST(InstanceGuardTest, GoneEvenWhenTheAddressIsReused) {
    struct Watched : Guarded {
        int value = 0;
    };
    alignas(Watched) unsigned char storage[sizeof(Watched)];
    Watched* first = new (storage) Watched;
    InstanceGuard<Watched> outer(first);
    {
        InstanceGuard<Watched> inner(first);
        EXPECT_EQ(first, inner.get());
    }
    InstanceGuard<Watched> second(first);
    EXPECT_EQ(first, outer.get()) << "a guard that went first leaves the others watching";
    first->~Watched();
    EXPECT_FALSE(outer);
    EXPECT_EQ(nullptr, second.get());
    Watched* reused = new (storage) Watched;
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(reused));
    EXPECT_EQ(nullptr, outer.get()) << "a new object at the old address is not the one watched";
    InstanceGuard<Watched> fresh(reused);
    reused->~Watched();
    EXPECT_FALSE(fresh);
    InstanceGuard<Watched> none(nullptr);
    EXPECT_FALSE(none);
}
