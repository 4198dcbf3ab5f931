// The plug-in under attack: a hostile viewer process floods real embeds with
// well-formed and malformed traffic while the browser's streams fail at
// random, and hundreds of embeds come and go with faulty streams. After each
// run the host must be whole: no fault raised, no temp file or atom of the
// plug-in left, handles and drawing objects given back, no window leading
// into an instance that is gone, and every answer one the protocol allows.
//
// The size of a run comes from the environment, so that the same program
// serves as the quick test and as the soak:
//   TAVOLIN_RELIABILITY_SEED      seed of both sides (default 11)
//   TAVOLIN_RELIABILITY_MESSAGES  hostile messages (default 3000)
//   TAVOLIN_RELIABILITY_STREAMS   faulty streams at least (default 300)
//   TAVOLIN_RELIABILITY_SECONDS   time bound of the hostile viewer (default 40)
//   TAVOLIN_RELIABILITY_REPORT    a file the figures of the run are appended to
//   TAVOLIN_BROWSER_PROCESS       "plugin": every embed of the stream run meets
//                                 a browser's plug-in process (PluginProcess.h);
//                                 else half of them do
//   TAVOLIN_RELIABILITY_BROWSER   "real" (default): the browser keeps to what
//                                 real browsers do, on a heap that reuses freed
//                                 addresses; "unkind": it also does what no
//                                 browser does (see FaultyBrowser.h)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BrowserDeeds.h"
#include "Embed.h"
#include "FaultyBrowser.h"
#include "GdiRecorder.h"
#include "PluginProcess.h"
#include "Probes.h"
#include "ReusingHeap.h"
#include "ScriptingPage.h"
#include "TestFolder.h"
#include "ViewerDoubles.h"
#include "download/DownloadRecord.h"
#include "hostile/Pattern.h"
#include "hostile/UrlTable.h"
#include "scripting/Natives.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

unsigned long setting(const char* name, unsigned long fallback) {
    char value[32] = {};
    if (!GetEnvironmentVariableA(name, value, sizeof value) || !value[0]) return fallback;
    return strtoul(value, nullptr, 10);
}

// Whether the browser keeps to what real browsers do (the default).
bool realBrowser() {
    char value[32] = {};
    GetEnvironmentVariableA("TAVOLIN_RELIABILITY_BROWSER", value, sizeof value);
    return strcmp(value, "unkind") != 0;
}

// The heap of a run: reusing freed addresses against the real browser.
struct RunHeap {
    RunHeap() {
        if (realBrowser()) setHeapMode(HeapMode::REUSE);
    }
    ~RunHeap() { setHeapMode(HeapMode::PLAIN); }
};

void report(const std::string& text) {
    printf("%s", text.c_str());
    char path[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("TAVOLIN_RELIABILITY_REPORT", path, sizeof path) || !path[0]) return;
    if (FILE* file = fopen(path, "a")) {
        fputs(text.c_str(), file);
        fclose(file);
    }
}

std::string programFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path);
    return full.substr(0, full.find_last_of('\\'));
}

// What the browser's own procedure answers to private messages: those the
// plug-in does not handle must come back with it.
const LRESULT PASS_ANSWER = 0x5A5A;

// The messages of the plug-in's table, which never reach the browser's procedure.
bool inTable(UINT message) {
    for (int i = 0; i < PluginInstance::routeCount; ++i)
        if (PluginInstance::routes[i].message == message) return true;
    return false;
}

// Another party that subclasses a plug-in window after the plug-in did.
std::map<HWND, WNDPROC> partyPrevious;
LRESULT CALLBACK partyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(partyPrevious[window], window, message, wParam, lParam);
}

// Checks that a window of the browser leads home, and that a message sent to
// it now reaches the browser's procedure and nothing else.
void expectWindowLeadsHome(RecordingWindow& window, const char* name) {
    std::string reason;
    EXPECT_TRUE(
        procedureLeadsHome(window.window, RecordingWindow::procedure, partyPrevious, partyProcedure, reason))
        << name << ": " << reason;
    size_t before = window.log.size();
    LRESULT answer = SendMessageA(window.window, WM_USER + 99, 1, 2);
    EXPECT_EQ(window.privateAnswer, answer) << name;
    EXPECT_EQ(before + 1, window.log.size()) << name << ": the message reaches the browser's procedure once";
}

// The system keeps some handles open for good once a process has used them:
// the folder of named objects, and what a first message box needs. Use them
// before counting, so that only the plug-in's handles count.
void warmUpSystemHandles() {
    {
        MessageBoxCloser closer;
        MessageBoxA(nullptr, "warm-up", "reliability", MB_OK);
    }
    // A thread's first call into the window system opens its message queue:
    // let the watcher threads already running make theirs.
    Sleep(100);
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "URLRead:warm-up");
    if (section) CloseHandle(section);
}

// A URL with its control characters written as \xNN, for a message.
std::string printable(const std::string& url) {
    std::string text;
    for (unsigned char c : url) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, c < 0x20 || c == 0x7F ? "\\x%02X" : "%c", c);
        text += escaped;
    }
    return text;
}

// Watches every URL the browser is asked for, requests and links alike,
// for the marks of the URL table: a URL the plug-in had to refuse reaching
// the browser is a violation. Chains the browser's own handler of calls.
class UrlWatch {
  public:
    explicit UrlWatch(BrowserHost& host) : host(host), previous(host.onCall) {
        host.onCall = [this](const BrowserCall& call) {
            look(call);
            if (previous) previous(call);
        };
    }
    ~UrlWatch() { host.onCall = previous; }
    UrlWatch(const UrlWatch&) = delete;
    UrlWatch& operator=(const UrlWatch&) = delete;

    // Embeds whose allowscriptaccess is "always": their script links may open.
    std::set<NPP> scriptAllowed;
    long allowedRequests = 0, allowedLinks = 0, scriptLinksAllowed = 0, refusedReached = 0;
    long grantedRequests = 0; // of the allowed requests, those to the site that grants by its policy
    long policiesAsked = 0;   // requests of a site's /crossdomain.xml
    std::vector<std::string> refused; // the first few that reached the browser

    void expectNoneRefusedReached() const {
        EXPECT_EQ(0, refusedReached) << "URLs the plug-in had to refuse reached the browser";
        for (const std::string& call : refused)
            ADD_FAILURE() << "the browser was asked for a refused URL: " << call;
    }
    std::string line() const {
        return "  URLs of the table at the browser: " + std::to_string(allowedRequests) +
               " allowed fetches and reads (" + std::to_string(grantedRequests) +
               " of them granted by a policy), " + std::to_string(policiesAsked) + " policies, " +
               std::to_string(allowedLinks) + " allowed links, " +
               std::to_string(scriptLinksAllowed) + " script links of embeds that allow them always, " +
               std::to_string(refusedReached) + " refused ones\n";
    }

  private:
    void look(const BrowserCall& call) {
        bool link = call.name == "geturl" || call.name == "posturl";
        if (!link && call.name != "geturlnotify" && call.name != "posturlnotify") return;
        if (markedRefused(call.url) && link && scriptAllowed.count(call.instance)) {
            ++scriptLinksAllowed; // the table's links marked refused are the script links
        } else if (markedRefused(call.url)) {
            ++refusedReached;
            if (refused.size() < 10) refused.push_back(call.name + " " + printable(call.url));
        } else if (markedAllowed(call.url)) {
            ++(link ? allowedLinks : allowedRequests);
            if (!link && carriesMark(call.url, "granted.test")) ++grantedRequests;
        } else if (!link && call.url.size() > 16 &&
                   call.url.compare(call.url.size() - 16, 16, "/crossdomain.xml") == 0) {
            ++policiesAsked;
        }
    }
    BrowserHost& host;
    std::function<void(const BrowserCall&)> previous;
};

// An embed's allowscriptaccess attribute, its name spelled as pages may.
struct ScriptAccessAttribute {
    explicit ScriptAccessAttribute(const char* value, const char* spelling = "allowscriptaccess")
        : name(spelling), value(value) {}
    NPError create(NPP npp) {
        char* names[] = {const_cast<char*>("src"), const_cast<char*>(name)};
        char* values[] = {const_cast<char*>("world.kvw"), const_cast<char*>(value)};
        return NPP_New(nullptr, npp, NP_EMBED, value ? 2 : 1, names, values, nullptr);
    }
    const char* name;
    const char* value; // null: no attribute
};

// What a hostile viewer run leaves in its log.
struct HostileLog {
    std::vector<std::string> classLines, violations;
    std::map<std::string, unsigned long> totals;
    // Requests of the URL table by kind (fetch, read, link): allowed, refused.
    std::map<std::string, std::pair<unsigned long, unsigned long>> urls;
    bool done = false;
};

// "urls <kind> allowed <n> refused <n>"
void readUrlLine(const std::string& line, HostileLog& log) {
    char kind[16] = {};
    unsigned long allowed = 0, refused = 0;
    if (sscanf(line.c_str(), "urls %15s allowed %lu refused %lu", kind, &allowed, &refused) != 3)
        ADD_FAILURE() << "a garbled line in the hostile viewer's log: " << line;
    else
        log.urls[kind] = {allowed, refused};
}

std::string plural(const std::string& kind) {
    return kind == "fetch" ? "fetches" : kind + "s";
}

HostileLog readHostileLog(const std::string& path) {
    HostileLog log;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, 6, "class ") == 0)
            log.classLines.push_back(line.substr(6));
        else if (line.compare(0, 10, "violation ") == 0)
            log.violations.push_back(line.substr(10));
        else if (line == "done")
            log.done = true;
        else if (line.compare(0, 5, "urls ") == 0)
            readUrlLine(line, log);
        else if (size_t space = line.find(' '); space != std::string::npos)
            log.totals[line.substr(0, space)] = strtoul(line.c_str() + space + 1, nullptr, 10);
    }
    return log;
}

std::string faultFigures(const FaultFigures& f, const BrowserHost& host) {
    char text[1024];
    snprintf(
        text, sizeof text,
        "  requests %ld (refused at once %ld), streams opened %ld (refused by the plug-in %ld)\n"
        "  fates: complete %ld, short %ld, unannounced %ld, twice %ld, never %ld, failed before data %ld\n"
        "  writes %ld (%ld bytes), ends %ld, notifies %ld, aborts asked %ld (ended at once %ld, never %ld)\n"
        "  calls made inside the plug-in's own calls %ld, calls for embeds already gone %ld\n"
        "  requests redirected to another site %ld, of their streams taken by the plug-in %ld\n",
        f.requests, f.refusedAtOnce, f.streamsOpened, f.streamsRefusedByPlugin,
        f.fates[FaultyStream::COMPLETE], f.fates[FaultyStream::SHORT], f.fates[FaultyStream::UNANNOUNCED],
        f.fates[FaultyStream::TWICE], f.fates[FaultyStream::NEVER], f.fates[FaultyStream::FAIL_BEFORE_DATA],
        f.writes, f.bytes, f.endings, f.notifies, f.abortsAsked, f.abortsEndedAtOnce, f.abortsNeverEnded,
        f.nestedCalls, f.callsToGoneInstances, f.redirectedAway, f.redirectsTaken);
    std::string result = text;
    snprintf(text, sizeof text,
             "  browser %s: stream addresses handed out again %ld, freed streams named by the plug-in %ld, "
             "heap addresses handed out again %ld (%ld written to after their delete)\n",
             realBrowser() ? "real" : "unkind", host.addressesReused, host.freedStreamsNamed, heapReuses(),
             heapWritesFound());
    result += text;
    result += "  notify reasons:";
    for (const auto& reason : f.reasons)
        result += " " + std::to_string(reason.first) + "x" + std::to_string(reason.second);
    return result + "\n";
}

// What the browser's streams must have met: a stream whose final URL leaves
// what its request was allowed is refused.
void expectRedirectsRefused(const FaultFigures& f) {
    EXPECT_EQ(0, f.redirectsTaken) << "streams redirected to another site taken by the plug-in";
}

// The checks every run ends with.
void expectHostWhole(const FaultCounter& faults, const AtomLedger& atoms, const GdiRecorder& gdi,
                     const TestFolder& folder, const std::set<ULONG_PTR>& handlesBefore) {
    EXPECT_EQ(0, faults.count()) << "faults raised in the host";
    for (const std::string& write : heapWritesAfterDelete())
        ADD_FAILURE() << "freed memory written to: " << write;
    for (const std::string& fault : faults.firstFaults())
        ADD_FAILURE() << "fault " << fault;
    EXPECT_EQ(std::vector<std::string>(), folder.files()) << "temp files left after every embed has gone";
    for (const auto& atom : atoms.leaked())
        ADD_FAILURE() << "atom 0x" << std::hex << atom.first << std::dec << " added by the plug-in and left "
                      << atom.second << " time(s)";
    EXPECT_EQ(0, atoms.foreignDeletes) << "atoms of the viewer deleted by the plug-in";
    EXPECT_EQ(0, atoms.noticesToNoWindow) << "notices posted with no window, as thread messages";
    EXPECT_EQ(gdi.objectsCreated, gdi.objectsDeleted) << "drawing objects given back";
    EXPECT_EQ(0, gdi.deletesRefused);
    EXPECT_EQ(gdi.contextsTaken, gdi.contextsReleased) << "device contexts given back";
    std::set<ULONG_PTR> handlesAfter = openHandles();
    for (ULONG_PTR handle : handlesAfter)
        if (!handlesBefore.count(handle)) ADD_FAILURE() << "handle left open: " << describeHandle(handle);
    EXPECT_EQ(handlesBefore.size(), handlesAfter.size()) << "open handles of the host";
}

std::string hostFigures(const FaultCounter& faults, const AtomLedger& atoms, const GdiRecorder& gdi,
                        const std::set<ULONG_PTR>& handlesBefore) {
    char text[512];
    snprintf(
        text, sizeof text,
        "  host: faults %ld, atoms added %ld / deleted %ld / handed over in notices %ld / left %zu, "
        "viewer atoms deleted %ld, notices to no window %ld, drawing objects %d/%d, device contexts %d/%d, "
        "handles %ld -> %ld\n",
        faults.count(), atoms.added, atoms.deleted, atoms.handedOver, atoms.leaked().size(),
        atoms.foreignDeletes, atoms.noticesToNoWindow, gdi.objectsCreated, gdi.objectsDeleted,
        gdi.contextsTaken, gdi.contextsReleased, static_cast<long>(handlesBefore.size()),
        static_cast<long>(openHandles().size()));
    return text;
}

// What the browser did to embeds from inside the plug-in's own calls: its
// message boxes' loops and its calls on a script's observer.
struct DeedTally {
    long insideBoxes[3] = {}, insideEvents[3] = {};
    long boxes = 0;        // boxes the plug-in showed
    long failedStarts = 0; // of them, "CreateProcess failed"
    long windowsMade = 0;  // browser windows made again after one was destroyed

    std::string line(const char* run) const {
        char text[512];
        snprintf(
            text, sizeof text,
            "  browser deeds in the %s: inside %ld message boxes (%ld failed starts): %ld ended, %ld moved "
            "to another window, %ld browser windows destroyed; inside observer events: %ld ended, %ld "
            "moved, %ld browser windows destroyed; %ld browser windows made again\n",
            run, boxes, failedStarts, insideBoxes[DEED_DESTROY_EMBED], insideBoxes[DEED_OTHER_WINDOW],
            insideBoxes[DEED_DESTROY_WINDOW], insideEvents[DEED_DESTROY_EMBED],
            insideEvents[DEED_OTHER_WINDOW], insideEvents[DEED_DESTROY_WINDOW], windowsMade);
        return text;
    }
};

BrowserDeed randomDeed(Random& random) {
    return EVERY_DEED[random.below(sizeof EVERY_DEED / sizeof EVERY_DEED[0])];
}

} // namespace

TEST(HostileViewer, TrafficLeavesTheHostWhole) {
    const unsigned long seed = setting("TAVOLIN_RELIABILITY_SEED", 11);
    const unsigned long messages = setting("TAVOLIN_RELIABILITY_MESSAGES", 3000);
    const unsigned long seconds = setting("TAVOLIN_RELIABILITY_SECONDS", 40);

    StartedModule module;
    TestFolder folder;
    const int EMBEDS = 3;
    std::deque<BrowserWindow> windows;
    std::deque<RecordingWindow> others; // a second child of each frame, to move an embed to
    for (int i = 0; i < EMBEDS; ++i) {
        windows.emplace_back(200 + 40 * i, 150);
        windows.back().child.privateAnswer = PASS_ANSWER;
        others.emplace_back(windows.back().frame.window, 200 + 40 * i, 150);
        others.back().privateAnswer = PASS_ANSWER;
    }
    std::string logPath = folder.path() + "-hostile.log";
    DeleteFileA(logPath.c_str());

    FaultCounter faults;
    AtomLedger atoms;
    GdiRecorder gdi;
    warmUpSystemHandles();
    std::set<ULONG_PTR> handlesBefore = openHandles();
    {
        // Closes the out-of-video-memory boxes; its thread ends before the handles are counted.
        MessageBoxCloser boxes;
        Random random(seed * 7 + 1);
        RunHeap heap;
        FaultyBrowser browser(module.host, module.table, random, realBrowser());
        UrlWatch urls(module.host);
        std::deque<_NPP> npps(EMBEDS);
        std::vector<NPWindow> npWindows, otherWindows;
        std::vector<size_t> hookedAt;
        // Stretches of each window's log while its embed was elsewhere.
        std::vector<std::vector<std::pair<size_t, size_t>>> elsewhere(EMBEDS);
        for (int i = 0; i < EMBEDS; ++i) {
            npWindows.push_back(windows[i].npWindow());
            otherWindows.push_back(npWindows.back());
            otherWindows.back().window = others[i].window;
        }
        // The page lets the second embed's world run script always and the
        // third's never; the first keeps the default.
        ScriptAccessAttribute access[EMBEDS] = {ScriptAccessAttribute(nullptr),
                                                ScriptAccessAttribute("always", "AllowScriptAccess"),
                                                ScriptAccessAttribute("NEVER", "ALLOWSCRIPTACCESS")};
        urls.scriptAllowed.insert(&npps[1]);
        for (int i = 0; i < EMBEDS; ++i) {
            ASSERT_EQ(NPERR_NO_ERROR, access[i].create(&npps[i]));
            ASSERT_EQ(NPERR_NO_ERROR, NPP_SetWindow(&npps[i], &npWindows[i]));
            hookedAt.push_back(windows[i].child.log.size());
            browser.addWorld(&npps[i], "http://page.test/world" + std::to_string(i) + ".kvw", nullptr, false);
        }
        // A fourth embed the hostile viewer does not know: from inside the
        // boxes of the three, the browser ends it, moves it or destroys its
        // window. The box's own embed it moves to another window and back,
        // which leaves what the hostile viewer knows of it true.
        _NPP bystander = {};
        std::unique_ptr<BrowserWindow> bystanderWindow;
        NPWindow bystanderNpWindow = {};
        std::unique_ptr<BrowserDeeds> deeds;
        DeedTally tally;
        long ownMoves = 0, bystanderWorlds = 0;
        auto showBystander = [&] {
            ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &bystander, NP_EMBED, 0, nullptr, nullptr, nullptr));
            NPP_SetWindow(&bystander, &bystanderNpWindow);
            browser.addWorld(&bystander,
                             "http://page.test/bystander" + std::to_string(++bystanderWorlds) + ".kvw",
                             nullptr, false);
        };
        auto ownerOf = [&](HWND box) {
            HWND owner = GetWindow(box, GW_OWNER);
            for (int i = 0; i < EMBEDS; ++i)
                if (owner && (owner == windows[i].frame.window || owner == windows[i].child.window)) return i;
            return -1;
        };
        auto watchBoxes = [&] {
            bystanderWindow.reset(new BrowserWindow(120, 90));
            bystanderNpWindow = bystanderWindow->npWindow();
            deeds.reset(new BrowserDeeds(module.table, &bystander, *bystanderWindow));
            deeds->closeDeclinedBoxes = false; // the closer reads them, as a user does
            deeds->endEmbed = [&] {
                EXPECT_EQ(NPERR_NO_ERROR, browser.destroy(&bystander));
                showBystander(); // the page is loaded again at once
            };
            deeds->insideEveryMessageBox([&](HWND box, const std::string&, BrowserDeed& deed) {
                ++tally.boxes;
                if (random.oneIn(2)) return false;
                int own = ownerOf(box);
                if (own >= 0 && random.oneIn(2)) {
                    ++ownMoves;
                    size_t from = windows[own].child.log.size();
                    NPP_SetWindow(&npps[own], &otherWindows[own]);
                    NPP_SetWindow(&npps[own], &npWindows[own]);
                    elsewhere[own].push_back({from, windows[own].child.log.size()});
                    return false;
                }
                deed = randomDeed(random);
                ++tally.insideBoxes[deed];
                return true;
            });
        };
        watchBoxes();
        showBystander();

        long query4 = static_cast<long>(SendMessageA(windows[0].child.window, PWM_QUERY, 0, 4));
        long query5 = static_cast<long>(SendMessageA(windows[0].child.window, PWM_QUERY, 0, 5));

        char commandLine[1024];
        int length = snprintf(commandLine, sizeof commandLine,
                              "\"%s\\HostileViewer.exe\" %lu %lu %lu \"%s\" %ld %ld %ld",
                              programFolder().c_str(), seed, messages, seconds, logPath.c_str(),
                              static_cast<long>(PASS_ANSWER), query4, query5);
        for (int i = 0; i < EMBEDS; ++i)
            length += snprintf(commandLine + length, sizeof commandLine - length, " %ld",
                               static_cast<long>(reinterpret_cast<INT_PTR>(windows[i].child.window)));
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION hostile = {};
        ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &hostile))
            << commandLine;
        CloseHandle(hostile.hThread);

        // Serve the viewer's sends while the streams run and fail.
        DWORD started = GetTickCount();
        bool timedOut = false;
        while (WaitForSingleObject(hostile.hProcess, 0) == WAIT_TIMEOUT) {
            pumpMessages();
            if (!bystanderWindow->frame.window) {
                // The browser destroyed the bystander's window: it gives it a new one.
                ++tally.windowsMade;
                watchBoxes();
                NPP_SetWindow(&bystander, &bystanderNpWindow);
            }
            if (random.oneIn(2)) browser.step();
            if (GetTickCount() - started > (seconds + 60) * 1000) {
                timedOut = true;
                TerminateProcess(hostile.hProcess, 1);
                break;
            }
            // The pace follows the streams of the three: the bystander's do not hurry the run.
            bool streaming = false;
            for (int i = 0; i < EMBEDS; ++i)
                streaming = streaming || browser.pending(&npps[i]);
            MsgWaitForMultipleObjects(1, &hostile.hProcess, FALSE, streaming ? 0 : 2, QS_ALLINPUT);
        }
        DWORD exitCode = 1;
        WaitForSingleObject(hostile.hProcess, 5000);
        GetExitCodeProcess(hostile.hProcess, &exitCode);
        CloseHandle(hostile.hProcess);
        EXPECT_FALSE(timedOut) << "the hostile viewer did not end within its time bound";
        EXPECT_EQ(0u, exitCode) << "the hostile viewer's exit code";
        pumpMessages();

        // Table messages never reached the browser's procedure while hooked.
        for (int i = 0; i < EMBEDS; ++i) {
            std::map<UINT, int> leaked;
            auto away = [&](size_t at) {
                for (const auto& stretch : elsewhere[i])
                    if (at >= stretch.first && at < stretch.second) return true;
                return false;
            };
            for (size_t at = hookedAt[i]; at < windows[i].child.log.size(); ++at)
                if (inTable(windows[i].child.log[at].message) &&
                    windows[i].child.log[at].message != WM_SIZE && !away(at))
                    ++leaked[windows[i].child.log[at].message];
            for (const auto& message : leaked)
                ADD_FAILURE() << "embed " << i << ": message " << message.first
                              << " reached the browser's procedure " << message.second << " time(s)";
        }

        browser.settle();
        for (int i = 0; i < EMBEDS; ++i) {
            EXPECT_EQ(NPERR_NO_ERROR, browser.destroy(&npps[i]));
        }
        deeds.reset();
        EXPECT_EQ(NPERR_NO_ERROR, browser.destroy(&bystander));
        // Late stream calls for the embeds that are gone.
        for (int i = 0; i < 200 && browser.step(); ++i) {
        }
        pumpMessages();

        HostileLog log = readHostileLog(logPath);
        EXPECT_TRUE(log.done) << "the hostile viewer wrote its log";
        for (const std::string& line : log.violations)
            ADD_FAILURE() << "answer outside the protocol: " << line;
        EXPECT_EQ(0u, log.totals["timeouts"]);
        EXPECT_GT(log.totals["reads-alongside"], 0u) << "two embeds read at once";

        std::string text =
            "hostile viewer, seed " + std::to_string(seed) + ": " + std::to_string(log.totals["messages"]) +
            " messages, " + std::to_string(log.violations.size()) + " violations, " +
            std::to_string(log.totals["timeouts"]) + " timeouts, " + std::to_string(log.totals["notices"]) +
            " notices, " + std::to_string(log.totals["movement-records"]) + " movement records, " +
            std::to_string(boxes.closed.size()) + " message boxes closed\n";
        for (const std::string& line : log.classLines)
            text += "  class " + line + "\n";
        text += "  two embeds reading at once: " + std::to_string(log.totals["reads-alongside"]) +
                " blocks served while another embed's section was held\n";
        text += "  URL table sent:";
        for (const char* kind : {"fetch", "read", "link"})
            text += " " + plural(kind) + " allowed " + std::to_string(log.urls[kind].first) + " refused " +
                    std::to_string(log.urls[kind].second) + ",";
        text += " refused fetches reported failed " + std::to_string(log.totals["refused-fetches-failed"]) + "\n";
        text += urls.line();
        text += faultFigures(browser.figures, module.host);
        char deedText[512];
        snprintf(
            deedText, sizeof deedText,
            "  browser deeds in the hostile run, inside %ld boxes still open when the browser's turn came: "
            "%ld "
            "embeds whose box it was moved to another window and back; to a bystander embed: %ld ended, %ld "
            "moved, %ld browser windows destroyed (%ld made again)\n",
            tally.boxes, ownMoves, tally.insideBoxes[DEED_DESTROY_EMBED],
            tally.insideBoxes[DEED_OTHER_WINDOW], tally.insideBoxes[DEED_DESTROY_WINDOW], tally.windowsMade);
        report(text + deedText);
        EXPECT_EQ(0, module.host.freedStreamsNamed) << "streams the browser had freed named by the plug-in";
        // Every refused URL of the table stayed with the plug-in, while
        // allowed ones of every kind reached the browser.
        urls.expectNoneRefusedReached();
        expectRedirectsRefused(browser.figures);
        for (const char* kind : {"fetch", "read", "link"}) {
            EXPECT_GT(log.urls[kind].second, 0u) << plural(kind) << " of refused URLs sent";
            EXPECT_GT(log.urls[kind].first, 0u) << plural(kind) << " of allowed URLs sent";
        }
        EXPECT_GT(urls.allowedRequests, 0) << "allowed fetches and reads reached the browser";
        EXPECT_GT(urls.allowedLinks, 0) << "allowed links reached the browser";
        EXPECT_GT(urls.policiesAsked, 0) << "policies asked of the browser";
    }
    for (int i = 0; i < EMBEDS; ++i) {
        expectWindowLeadsHome(windows[i].child, "plug-in window");
        expectWindowLeadsHome(others[i], "window an embed was moved to");
    }
    report(hostFigures(faults, atoms, gdi, handlesBefore));
    expectHostWhole(faults, atoms, gdi, folder, handlesBefore);
    DeleteFileA(logPath.c_str());
}

namespace {

// The viewer's side of the stream fault runs, played in this process by
// sending to the plug-in window, which the plug-in handles at once.
class InProcessViewer {
  public:
    InProcessViewer(Random& random) : random(random) {
        window.watcher = [](const ReceivedMessage& m) {
            // Notices: their atoms are the viewer's to delete.
            if (m.message == VWM_FETCH_DONE) AtomLedger::viewerDelete(static_cast<ATOM>(m.wParam));
            if (m.message == VWM_WORLD_URL || m.message == VWM_BASE_URL)
                AtomLedger::viewerDelete(static_cast<ATOM>(m.lParam));
        };
    }

    LRESULT sendAtom(HWND plugin, UINT message, const std::string& text, LPARAM other, bool inLParam) {
        ATOM atom = AtomLedger::viewerAdd(text.c_str());
        LRESULT result = inLParam ? SendMessageA(plugin, message, other, atom)
                                  : SendMessageA(plugin, message, atom, other);
        if (atom) AtomLedger::viewerDelete(atom);
        return result;
    }

    // One random request of the viewer to the embed (at its hooked window
    // or its peer); read answers are checked against the stream's bytes.
    void act(HWND plugin, int& failures) {
        // While the plug-in has given the window up, the browser's own
        // procedure answers: nothing to keep track of.
        PluginInstance* hooked = nullptr;
        for (NPP npp : embeds) {
            PluginInstance* instance = static_cast<PluginInstance*>(npp->pdata);
            if (instance && (instance->pluginWindow == plugin || instance->peerWindow == plugin)) hooked = instance;
        }
        if (!hooked) return;
        switch (random.below(10)) {
        case 0: {
            const TableUrl& url = tableUrl();
            int32 id = static_cast<int32>(sendAtom(plugin, PWM_FETCH_FILE, url.url, random.next(), false));
            if (id > 0) fetches.push_back(id);
            break;
        }
        case 1: {
            const TableUrl& url = tableUrl();
            int32 id = static_cast<int32>(sendAtom(plugin, PWM_URL_READ_OPEN, url.url, 0, false));
            if (id > 0) reads[id] = 0;
            if (id > 0 && url.refused) refusedReads.insert(id);
            break;
        }
        case 2:
        case 3: {
            if (reads.empty()) break;
            auto read = reads.begin();
            std::advance(read, random.below(static_cast<uint32>(reads.size())));
            bool refused = refusedReads.count(read->first) != 0;
            if (random.oneIn(2)) {
                LRESULT byte = SendMessageA(plugin, PWM_URL_READ_BYTE, 0, read->first);
                if (refused && byte >= 0) {
                    ADD_FAILURE() << "read " << read->first << " of a refused URL gave byte " << byte;
                    ++failures;
                } else if (byte >= 0 && byte != patternByte(read->second)) {
                    ADD_FAILURE() << "read " << read->first << " byte " << read->second << ": got " << byte;
                    ++failures;
                }
                if (byte >= 0) ++read->second;
                if (byte < -2 || byte > 255) ++failures;
                break;
            }
            uint32 size = 1 + random.below(random.oneIn(4) ? 20000 : 500);
            HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                                UrlReadSectionName(read->first).text);
            unsigned char* view =
                static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size));
            LRESULT copied = sendAtom(plugin, PWM_URL_READ_BLOCK,
                                      std::to_string(size) + " 1 " + std::to_string(read->first), 0, true);
            if (copied < -1 || copied > static_cast<LRESULT>(size) || (refused && copied > 0)) {
                ADD_FAILURE() << "read " << read->first << (refused ? " of a refused URL" : "") << " block of "
                              << size << ": got " << copied;
                ++failures;
            }
            for (LRESULT i = 0; view && i < copied; ++i) {
                if (view[i] == patternByte(read->second + static_cast<uint32>(i))) continue;
                ADD_FAILURE() << "read " << read->first << " block byte " << (read->second + i) << " differs";
                ++failures;
                break;
            }
            if (copied > 0) read->second += static_cast<uint32>(copied);
            if (view) UnmapViewOfFile(view);
            if (section) CloseHandle(section);
            break;
        }
        case 4:
            if (!reads.empty()) {
                int32 id = reads.begin()->first;
                SendMessageA(plugin, PWM_URL_READ_CLOSE, 0, random.oneIn(5) ? id + 50 : id);
                reads.erase(id);
            }
            break;
        case 5:
            if (!fetches.empty()) {
                SendMessageA(plugin, PWM_CANCEL_FETCH, 0, fetches.back());
                fetches.pop_back();
            }
            break;
        case 6:
            SendMessageA(plugin, PWM_VIEWER_READY,
                         random.oneIn(3) ? 0 : reinterpret_cast<WPARAM>(window.window), 0);
            break;
        case 7: {
            // An event for the script's observer.
            const UINT events[] = {PWM_ENTITY_CREATED, PWM_ENTITY_ACTIVATED, PWM_KCL_EVENT, PWM_MOUSE_ENTER,
                                   PWM_MOUSE_LEAVE};
            SendMessageA(plugin, events[random.below(5)], random.below(100), random.below(100));
            break;
        }
        case 8:
            if (random.oneIn(3)) {
                SendMessageA(plugin, PWM_OUT_OF_VIDEO_MEMORY, 0, 0);
            } else {
                // A link of the table, clicked.
                const TableUrl& link = LINK_URLS[random.below(static_cast<uint32>(LINK_URL_COUNT))];
                std::string record = std::string(link.url) + '\0' + "_self" + '\0';
                COPYDATASTRUCT data = {CD_LINK_URL, static_cast<DWORD>(record.size()), &record[0]};
                SendMessageA(plugin, WM_COPYDATA, reinterpret_cast<WPARAM>(window.window),
                             reinterpret_cast<LPARAM>(&data));
                SendMessageA(plugin, PWM_GET_URL, 0, 0);
            }
            break;
        default:
            SendMessageA(plugin, PWM_GET_MOVEMENT_VALUES, 0, 0);
            break;
        }
    }

    void forget() {
        reads.clear();
        refusedReads.clear();
        fetches.clear();
    }

    RecordingWindow window{nullptr, 10, 10, false};
    std::vector<NPP> embeds; // the embed being driven

  private:
    // A fetch or read URL of the table, allowed ones three times in four.
    const TableUrl& tableUrl() {
        for (;;) {
            const TableUrl& url = FETCH_URLS[random.below(static_cast<uint32>(FETCH_URL_COUNT))];
            if (!url.refused || random.oneIn(3)) return url;
        }
    }

    Random& random;
    std::map<int32, uint32> reads; // open read ids and the bytes taken from each
    std::set<int32> refusedReads;  // of them, reads of URLs the plug-in must refuse
    std::vector<int32> fetches;
};

} // namespace

TEST(StreamFaults, HundredsOfEmbedsComeAndGo) {
    const unsigned long seed = setting("TAVOLIN_RELIABILITY_SEED", 11);
    const long wantedStreams = static_cast<long>(setting("TAVOLIN_RELIABILITY_STREAMS", 300));

    // With the scripting objects, which the page drives, and a Java
    // environment, whose observers hear the events of some embeds.
    JriEnvironment jri;
    ModuleWithJava module(jri, 0x001B);
    TestFolder folder;
    InstalledDoubles doubles; // the rare world with the magic starts a real viewer
    const int WINDOWS = 4;
    std::vector<std::unique_ptr<BrowserWindow>> windows;
    std::vector<NPWindow> npWindows(WINDOWS);
    auto makeWindow = [&](int w) {
        windows[w].reset(new BrowserWindow(160, 120));
        windows[w]->child.privateAnswer = PASS_ANSWER;
        npWindows[w] = windows[w]->npWindow();
    };
    windows.resize(WINDOWS);
    for (int i = 0; i < WINDOWS; ++i)
        makeWindow(i);
    NPWindow noWindow = {};
    noWindow.type = NPWindowTypeWindow;

    Random random(seed * 13 + 5);
    InProcessViewer viewer(random);
    FaultCounter faults;
    AtomLedger atoms;
    GdiRecorder gdi;
    warmUpSystemHandles();
    std::set<ULONG_PTR> handlesBefore = openHandles();
    const int globalRefsBefore = jri.liveGlobalRefs();
    long embeds = 0, destroyedMidway = 0, setWorlds = 0, launches = 0, subclassed = 0, leftFiles = 0;
    long javaObservers = 0, javaEvents = 0;
    const bool alwaysInPluginProcess = pluginProcess();
    const NeuteringFigures neuteringBefore = neuteringFigures();
    long embedsInPluginProcess = 0;
    DeedTally deeds;
    int failures = 0;
    {
        RunHeap heap;
        FaultyBrowser browser(module.host, module.table, random, realBrowser());
        UrlWatch urls(module.host);
        ScriptingPage page(module.host.script, module.table, random);
        std::deque<_NPP> npps; // kept until the end: late calls still name them
        while ((browser.figures.streamsOpened < wantedStreams || embeds < 100) && failures < 20) {
            npps.emplace_back();
            NPP npp = &npps.back();
            int w = static_cast<int>(random.below(WINDOWS));
            ++embeds;
            // Half the embeds (all of them when the program runs in that
            // mode) meet a browser that runs plug-ins in a process of their
            // own and neuters its windows during the calls that run script.
            bool neutering = alwaysInPluginProcess || random.oneIn(2);
            setPluginProcess(neutering);
            embedsInPluginProcess += neutering;
            // Script links: allowed always on one embed in four, never on
            // another, the default (the same domain, as the browser tells it) on the rest.
            const ScriptAccessAttribute accesses[] = {
                ScriptAccessAttribute("always", "allowScriptAccess"), ScriptAccessAttribute("never"),
                ScriptAccessAttribute("samedomain"), ScriptAccessAttribute(nullptr)};
            ScriptAccessAttribute access = accesses[random.below(4)];
            if (access.value && !strcmp(access.value, "always")) urls.scriptAllowed.insert(npp);
            ASSERT_EQ(NPERR_NO_ERROR, access.create(npp));
            NPP_SetWindow(npp, &npWindows[w]);
            // The in-process viewer gets the peer a launch would give it.
            if (neutering) static_cast<PluginInstance*>(npp->pdata)->openPeer();

            // The browser may end the embed, move it to another window or
            // destroy its window from inside the plug-in's boxes and its
            // calls on the script's observer.
            bool ended = false;
            std::unique_ptr<BrowserDeeds> deed;
            auto watchDeeds = [&] {
                deed.reset(new BrowserDeeds(module.table, npp, *windows[w]));
                deed->endEmbed = [&] {
                    ended = true;
                    EXPECT_EQ(NPERR_NO_ERROR, browser.destroy(npp));
                };
                deed->insideEveryMessageBox([&](HWND, const std::string& text, BrowserDeed& chosen) {
                    ++deeds.boxes;
                    deeds.failedStarts += text.find("CreateProcess failed") == 0;
                    if (ended || random.oneIn(2)) return false;
                    chosen = randomDeed(random);
                    ++deeds.insideBoxes[chosen];
                    return true;
                });
            };
            watchDeeds();
            auto deedInsideEvent = [&](NPP of, const std::string& method) {
                // A page acts most often when the world starts or stops, or when asked how to move.
                bool edge = method == "OnBeforeFirstFrame" || method == "OnAfterLastFrame" ||
                            method == "OnGetMovementValues";
                if (of != npp || ended || !npp->pdata) return;
                PluginInstance* instance = static_cast<PluginInstance*>(npp->pdata);
                if (neutering && random.oneIn(3)) {
                    // The viewer acts while the page handler runs, at the peer it
                    // was given, and sends to the browser's window, which such a
                    // browser has neutered meanwhile: its answer is the
                    // browser's, its record is kept for after the call.
                    if (instance->peerWindow) viewer.act(instance->peerWindow, failures);
                    if (!npp->pdata || !instance->pluginWindow) return;
                    SendMessageA(instance->pluginWindow, PWM_QUERY, 0, 2);
                    char link[] = "http://page.test/link.kvw\0";
                    COPYDATASTRUCT copy = {CD_LINK_URL, sizeof link, link};
                    SendMessageA(instance->pluginWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window.window),
                                 reinterpret_cast<LPARAM>(&copy));
                    if (!npp->pdata) return;
                }
                if (!random.oneIn(edge ? 4 : 15)) return;
                BrowserDeed chosen = randomDeed(random);
                ++deeds.insideEvents[chosen];
                deed->perform(chosen);
            };
            page.insideEvent = deedInsideEvent;
            page.embedCreated(npp);
            if (random.oneIn(4)) {
                // A Java observer, which replaces the page's.
                ++javaObservers;
                native_brindlemar_tavolin_TavolinPlugin_Advise(jri.env(), jri.newPluginObject(npp),
                                                               jri.newObserver([&, npp](const JriCall& call) {
                                                                   ++javaEvents;
                                                                   deedInsideEvent(npp, call.name);
                                                               }));
            }
            viewer.embeds = {npp};
            HWND child = windows[w]->child.window;
            if (random.oneIn(10) && !partyPrevious.count(child)) {
                // Another party subclasses the window after the plug-in.
                ++subclassed;
                partyPrevious[child] = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(partyProcedure)));
            }
            // Now and then the viewer program is missing: the start fails with its box.
            bool failingStart = random.oneIn(10);
            bool magic = failingStart || random.oneIn(60);
            launches += magic && !failingStart;
            if (failingStart) setInstallFolder(doubles.folder + "\\missing");
            browser.addWorld(npp, "http://page.test/w" + std::to_string(embeds) + ".kvw", nullptr, magic);
            int steps = 5 + static_cast<int>(random.below(60));
            int destroyAt =
                random.oneIn(3) ? static_cast<int>(random.below(static_cast<uint32>(steps))) : steps;
            auto renewWindow = [&] {
                if (windows[w]->frame.window) return;
                // The browser destroyed its window: it makes a new one for what follows.
                ++deeds.windowsMade;
                partyPrevious.erase(child);
                deed.reset();
                makeWindow(w);
                child = windows[w]->child.window;
                watchDeeds();
            };
            for (int s = 0; s < destroyAt && !ended; ++s) {
                // The viewer talks to the window the embed has now.
                PluginInstance* instance = static_cast<PluginInstance*>(npp->pdata);
                HWND plugin = instance && instance->pluginWindow ? instance->pluginWindow : child;
                uint32 action = random.below(100);
                if (action < 45) {
                    browser.step();
                } else if (action < 80) {
                    viewer.act(plugin, failures);
                } else if (action < 85 && magic) {
                    browser.step(); // the world with the magic stays
                } else if (action < 85) {
                    // A script's new world: the old one is given up, a new request runs.
                    ++setWorlds;
                    instance->stopViewer();
                    if (npp->pdata)
                        instance->requestWorld(
                            ("http://page.test/set" + std::to_string(setWorlds) + ".kvw").c_str());
                } else if (action < 88) {
                    NPP_SetWindow(npp, random.oneIn(3) ? &noWindow : &npWindows[w]);
                } else if (action < 94) {
                    page.act(npp);
                } else {
                    pumpUntil([] { return false; }, random.oneIn(4) ? 20 : 0);
                }
                renewWindow();
            }
            if (ended || destroyAt < steps) ++destroyedMidway;
            // A world that is to fail its start is let finish, so that the box shows.
            if (!ended && (!destroyAt || failingStart || random.oneIn(2))) browser.settle();
            if (failingStart) setInstallFolder(doubles.folder);
            renewWindow();
            if (!ended) {
                ended = true;
                EXPECT_EQ(NPERR_NO_ERROR, browser.destroy(npp));
            }
            deed.reset();
            page.insideEvent = nullptr;
            page.embedGone(npp);
            viewer.forget();
            jri.forgetCalls();
            if (partyPrevious.count(child) && random.oneIn(2)) {
                // The party leaves, putting back what it found.
                SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(partyPrevious[child]));
                partyPrevious.erase(child);
            }
            // Late calls for the embed that has gone.
            for (int late = random.below(4); late > 0; --late)
                browser.step();
            std::vector<std::string> left = folder.files();
            if (!left.empty()) {
                ++leftFiles;
                ++failures;
                ADD_FAILURE() << "embed " << embeds << " left " << left.size() << " temp file(s), first "
                              << left.front();
                for (const std::string& name : left)
                    DeleteFileA(folder.file(name).c_str());
            }
        }
        browser.settle();
        pumpUntil([] { return false; }, 50);

        char text[512];
        snprintf(
            text, sizeof text,
            "stream faults, seed %lu: %ld embeds (%ld destroyed with downloads running), %ld world "
            "requests after a stop, %ld worlds with the magic, %ld windows subclassed after the plug-in, "
            "%ld embeds that left temp files, %ld Java observers (%ld events)\n",
            seed, embeds, destroyedMidway, setWorlds, launches, subclassed, leftFiles, javaObservers,
            javaEvents);
        setPluginProcess(alwaysInPluginProcess);
        NeuteringFigures neutering = neuteringFigures();
        char neutered[256];
        snprintf(neutered, sizeof neutered,
                 "  %ld embeds in a browser's plug-in process: %ld calls with its windows neutered, %ld window "
                 "procedures replaced, %ld messages kept for after the call, %ld answered by DefWindowProc\n",
                 embedsInPluginProcess, neutering.calls - neuteringBefore.calls,
                 neutering.windows - neuteringBefore.windows, neutering.deferred - neuteringBefore.deferred,
                 neutering.lost - neuteringBefore.lost);
        report(text + urls.line() + faultFigures(browser.figures, module.host) + deeds.line("stream run") +
               neutered);
        urls.expectNoneRefusedReached();
        expectRedirectsRefused(browser.figures);
        EXPECT_GT(browser.figures.redirectedAway, 0) << "requests redirected to another site";
        EXPECT_GT(urls.allowedRequests, 0) << "allowed fetches and reads reached the browser";
        EXPECT_GT(urls.allowedLinks, 0) << "allowed links reached the browser";
        EXPECT_EQ(0, module.host.freedStreamsNamed) << "streams the browser had freed named by the plug-in";
        page.releaseAll();
        report(page.figuresLine());
        EXPECT_EQ(0, module.host.script.liveCreatedObjects()) << "objects of the plug-in left behind";
        for (const std::string& fault : module.host.script.faults)
            ADD_FAILURE() << "scripting objects: " << fault;
        for (const std::string& fault : jri.faults)
            ADD_FAILURE() << "Java environment: " << fault;
        EXPECT_EQ(globalRefsBefore, jri.liveGlobalRefs()) << "global references of the plug-in left";
        EXPECT_GE(browser.figures.streamsOpened, wantedStreams);
    }
    for (int i = 0; i < WINDOWS; ++i)
        expectWindowLeadsHome(windows[i]->child, "plug-in window");
    report(hostFigures(faults, atoms, gdi, handlesBefore));
    expectHostWhole(faults, atoms, gdi, folder, handlesBefore);
}
