// The time-to-first-frame rows: what a person waits for between a page's
// embed and the first frame of its world. The plug-in's side runs an embed
// from NPP_New through the sample world's stream (one block) to the
// observer's OnBeforeFirstFrame, with the reference viewer and watchdog;
// meanwhile this side plays the browser and serves the viewer's own fetches
// and reads from the samples folder. The baseline starts bench_start.exe, a
// GUI program that only creates its window and reports it by a message: the
// platform's cost of starting a viewer at all.
#include <cstdio>
#include <deque>
#include <list>
#include <memory>

#include "BenchShared.h"
#include "Benchmarks.h"
#include "JriEnvironment.h"
#include "instance/PluginInstance.h"
#include "plugin/callbacks.h"
#include "scripting/ClassGlue.h"
#include "viewer/programs.h"

namespace {

const char WORLD_URL[] = "http://bench.invalid/city.kvw";
const double WAIT_SECONDS = 20;

std::vector<char> fileBytes(const std::string& path) {
    std::vector<char> bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    return bytes;
}

// The file of the samples folder that a URL's last part names.
std::string sampleFile(const std::string& url) {
    return std::string(TAVOLIN_SAMPLES) + "\\" + url.substr(url.find_last_of('/') + 1);
}

// How many fetches and reads the world asks for: its "fetch" and "read" lines.
int requestsOf(const std::vector<char>& world) {
    std::string text(world.begin(), world.end());
    int count = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 6, "fetch ") == 0 || text.compare(at, 5, "read ") == 0) ++count;
        at = end + 1;
    }
    return count;
}

// Whether the viewer's snapshot of its window at path shows the world's
// background (0x203040, every world of the benchmark has it): the first
// painted frame. The viewer writes the picture under another name and puts it
// in place, so a picture seen is whole.
bool paintedFrame(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    std::vector<char> picture = fileBytes(path);
    const size_t header = 54; // file and info headers of a 24-bit picture
    for (size_t at = header; at + 3 <= picture.size(); at += 3)
        if (picture[at] == 0x40 && picture[at + 1] == 0x30 && picture[at + 2] == 0x20) return true;
    return false;
}

// Waits for input or for timeout seconds, then handles what came.
void pumpFor(double timeout) {
    DWORD milliseconds = timeout > 0 ? static_cast<DWORD>(timeout * 1000) + 1 : 0;
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    pumpMessages();
}

// Ends a process of ours that should end by itself, at the latest now.
void awaitEnd(HANDLE process) {
    if (WaitForSingleObject(process, 5000) == WAIT_TIMEOUT) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
    }
}

// Closes the running watchdog, if any, and waits until it has gone.
void closeWatchdog() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND watchdog = FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE);
        if (!watchdog) return;
        DWORD id = 0;
        GetWindowThreadProcessId(watchdog, &id);
        OwnHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
        PostMessageA(watchdog, WM_CLOSE, 0, 0);
        if (process.handle)
            awaitEnd(process.handle);
        else
            Sleep(20);
    }
}

// The window bench_start.exe reports its own window to; the report is kept
// in the window's user data.
class ReportWindow {
  public:
    ReportWindow() {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TavolinBenchReport";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "bench report", WS_OVERLAPPED, 0, 0, 10, 10,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~ReportWindow() {
        if (window) DestroyWindow(window);
    }
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    HWND reported() const { return reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA)); }
    void forget() { SetWindowLongPtrA(window, GWLP_USERDATA, 0); }

    HWND window = nullptr;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == BENCH_BARE_STARTED) {
            SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
};

// Seconds from CreateProcess of bench_start.exe to its report; -1 on failure.
double bareStart(const BenchConfig& config, ReportWindow& report) {
    char commandLine[MAX_PATH + 32];
    snprintf(commandLine, sizeof commandLine, "\"%s\" %ld", config.bareStartPath.c_str(),
             static_cast<long>(reinterpret_cast<INT_PTR>(report.window)));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    report.forget();
    double start = nowSeconds();
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return -1;
    OwnHandle process(started.hProcess);
    CloseHandle(started.hThread);
    double deadline = start + WAIT_SECONDS, seconds = -1;
    while (nowSeconds() < deadline) {
        if (report.reported()) {
            seconds = nowSeconds() - start;
            break;
        }
        pumpFor(deadline - nowSeconds());
    }
    if (HWND window = report.reported()) PostMessageA(window, WM_CLOSE, 0, 0);
    awaitEnd(process.handle);
    return seconds;
}

// The browser's side of the plug-in's requests: each NPN_GetURLNotify is
// served, from the samples folder, once the request has returned.
class RequestServer {
  public:
    explicit RequestServer(double start) : start(start) {
        BrowserHost::current()->onCall = [this](const BrowserCall& call) {
            if (call.name != "geturlnotify") return;
            if (firstRequest < 0) firstRequest = nowSeconds() - this->start;
            served.push_back(Served{call.url, call.notifyData, NPStream()});
            pending.push_back(&served.back());
        };
    }
    ~RequestServer() { BrowserHost::current()->onCall = nullptr; }
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    void serve(NPP npp) {
        while (!pending.empty()) {
            Served& request = *pending.front();
            pending.pop_front();
            std::vector<char> bytes = fileBytes(sampleFile(request.url));
            feedStream(npp, request.stream, request.url.c_str(), request.notifyData, bytes, bytes.size(),
                       bytes.size() ? static_cast<unsigned long>(bytes.size()) : 1);
            ++count;
            lastServed = nowSeconds() - start;
        }
    }

    double firstRequest = -1, lastServed = -1;
    int count = 0;

  private:
    struct Served {
        std::string url;
        void* notifyData;
        NPStream stream;
    };
    double start;
    std::deque<Served*> pending;
    std::list<Served> served;
};

struct EmbedTimes {
    double total = -1, stream = 0, launch = 0, ready = 0, painted = 0, watchdogUp = -1, firstRequest = -1,
           lastServed = -1;
    int requests = 0;
    FirstFrameRun::Viewer viewer;
};

// The viewer's timing line, written once it has painted its first frame:
// names and milliseconds (faces as counts). Fields it lacks stay -1.
FirstFrameRun::Viewer viewerTimes(const std::string& path) {
    FirstFrameRun::Viewer times;
    std::vector<char> bytes = fileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    struct Field {
        const char* name;
        double FirstFrameRun::Viewer::*value;
        double scale;
    };
    const Field fields[] = {
        {"read", &FirstFrameRun::Viewer::read, 1e-3},         {"view", &FirstFrameRun::Viewer::view, 1e-3},
        {"joined", &FirstFrameRun::Viewer::joined, 1e-3},     {"windows", &FirstFrameRun::Viewer::windows, 1e-3},
        {"ready", &FirstFrameRun::Viewer::report, 1e-3},      {"waited", &FirstFrameRun::Viewer::waited, 1e-3},
        {"faces", &FirstFrameRun::Viewer::faces, 1e-3},       {"sort", &FirstFrameRun::Viewer::sort, 1e-3},
        {"fill", &FirstFrameRun::Viewer::fill, 1e-3},         {"show", &FirstFrameRun::Viewer::show, 1e-3},
        {"snapshot", &FirstFrameRun::Viewer::snapshot, 1e-3}, {"drawn", &FirstFrameRun::Viewer::drawn, 1},
    };
    for (const Field& field : fields) {
        std::string key = std::string(field.name) + " ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            if (at != 0 && text[at - 1] != ' ') continue;
            double value;
            if (sscanf(text.c_str() + at + key.size(), "%lf", &value) == 1) times.*field.value = value * field.scale;
            break;
        }
    }
    return times;
}

// One embed in page from NPP_New to OnBeforeFirstFrame; then it serves the
// viewer's requests until all of them are done and destroys the embed.
// Watches for the watchdog's window when watchWatchdog is set.
bool embedToFirstFrame(JriEnvironment& jri, const BrowserWindow& page, const std::vector<char>& world,
                       bool watchWatchdog, const std::string& snapshot, const std::string& timing,
                       EmbedTimes& times, std::string& error) {
    const int expected = requestsOf(world);
    DeleteFileA(snapshot.c_str());
    DeleteFileA(timing.c_str());
    double painted = -1;
    double firstFrame = -1;
    jref observer = jri.newObserver([&](const JriCall& made) {
        if (made.name == "OnBeforeFirstFrame" && firstFrame < 0) firstFrame = nowSeconds();
    });
    OwnHandle viewer;
    double start = nowSeconds();
    RequestServer server(start);
    {
        BenchEmbed embed(page);
        if (!embed.live()) {
            error = "no embed";
            return false;
        }
        PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
        instance.setObserver(observer);
        NPStream stream = NPStream();
        stream.url = WORLD_URL;
        stream.end = static_cast<uint32>(world.size());
        uint16 type = 0;
        if (NPP_NewStream(&embed.npp, nullptr, &stream, 0, &type) != NPERR_NO_ERROR ||
            NPP_Write(&embed.npp, &stream, 0, static_cast<int32>(world.size()),
                      const_cast<char*>(world.data())) != static_cast<int32>(world.size())) {
            error = "the plug-in did not take the world";
            return false;
        }
        double written = nowSeconds();
        NPP_DestroyStream(&embed.npp, &stream, NPRES_DONE);
        double launched = nowSeconds();
        times.stream = written - start;
        times.launch = launched - written;

        double deadline = launched + WAIT_SECONDS;
        while (nowSeconds() < deadline && instance.state != STATE_FAILED) {
            if (watchWatchdog && times.watchdogUp < 0 && FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE))
                times.watchdogUp = nowSeconds() - written;
            server.serve(&embed.npp);
            if (firstFrame > 0 && painted < 0 && paintedFrame(snapshot)) painted = nowSeconds();
            if (painted > 0 && server.count >= expected && (!watchWatchdog || times.watchdogUp >= 0)) break;
            // The picture is looked for every millisecond once the viewer is ready.
            pumpFor(firstFrame > 0 || (watchWatchdog && times.watchdogUp < 0) ? 0.001
                                                                              : deadline - nowSeconds());
        }
        if (painted < 0) {
            error = instance.state == STATE_FAILED ? "the viewer failed to start"
                                                   : "the viewer did not paint its first frame in time";
            return false;
        }
        times.total = painted - start;
        times.ready = firstFrame - launched;
        times.painted = painted - firstFrame;
        times.firstRequest = server.firstRequest;
        times.lastServed = server.lastServed;
        times.requests = server.count;
        if (instance.viewerProcess)
            DuplicateHandle(GetCurrentProcess(), instance.viewerProcess, GetCurrentProcess(), &viewer.handle,
                            SYNCHRONIZE | PROCESS_TERMINATE, FALSE, 0);
    }
    // The embed is gone and has closed its viewer: the next round starts
    // without it.
    if (viewer.handle) awaitEnd(viewer.handle);
    times.viewer = viewerTimes(timing);
    return true;
}

double medianOf(const std::vector<EmbedTimes>& all, double EmbedTimes::*field) {
    std::vector<double> values;
    for (const EmbedTimes& times : all)
        if (times.*field >= 0) values.push_back(times.*field);
    return values.empty() ? -1 : median(values);
}

} // namespace

std::vector<char> generatedWorld(int entities) {
    std::string text = "KVW 1\nbackground #203040\nviewpoint 1 0 2 -12 0 5\n";
    char line[128];
    for (int i = 1; i <= entities; ++i) {
        // A field of small boxes in front of the viewpoint, 100 to a row.
        snprintf(line, sizeof line, "entity %d e%d box %d 0 %d 1 1 1 #c03020\n", i, i, (i % 100) * 3 - 150,
                 (i / 100) * 3 + 10);
        text += line;
    }
    return std::vector<char>(text.begin(), text.end());
}

bool benchFirstFrame(const BenchConfig& config, bool cold, const std::vector<char>* generated,
                     int repetitions, FirstFrameRun& run, std::string& error) {
    installReferencePrograms();
    std::vector<char> world = generated ? *generated : fileBytes(sampleFile(WORLD_URL));
    std::string snapshot = config.tempFolder + "\\first-frame.bmp";
    std::string timing = config.tempFolder + "\\first-frame-timing.txt";
    SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", snapshot.c_str());
    SetEnvironmentVariableA("TAVOLIN_VIEWER_TIMING", timing.c_str());
    if (world.empty()) {
        error = std::string("no sample world in ") + TAVOLIN_SAMPLES;
        return false;
    }
    JriEnvironment jri;
    BrowserHost& host = *BrowserHost::current();
    JRIEnv* formerEnv = host.javaEnv;
    host.javaEnv = jri.env(); // the observer's events fetch it
    use_brindlemar_tavolin_TavolinObserver(jri.env());
    ReportWindow report;
    BrowserWindow keeperPage, page;
    std::vector<EmbedTimes> all;
    bool measured = report.window != nullptr;
    if (!measured) error = "no window for the bare start's report";
    {
        // Warm: another page's embed keeps the watchdog running.
        std::unique_ptr<BenchEmbed> keeper;
        if (measured && !cold) {
            // Its viewer's own requests are served before the rounds begin.
            RequestServer server(nowSeconds());
            keeper.reset(new BenchEmbed(keeperPage));
            NPStream stream;
            feedStream(&keeper->npp, stream, WORLD_URL, nullptr, world, world.size(), world.size());
            double deadline = nowSeconds() + WAIT_SECONDS;
            PluginInstance* instance = static_cast<PluginInstance*>(keeper->npp.pdata);
            while (instance && instance->state != STATE_FAILED && nowSeconds() < deadline &&
                   (instance->state != STATE_RUNNING || server.count < requestsOf(world))) {
                server.serve(&keeper->npp);
                pumpFor(0.05);
            }
            measured =
                instance && instance->state == STATE_RUNNING && FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE);
            if (!measured) error = "the first embed's viewer or watchdog did not start";
        }
        // A warm-up pair first (repetition -1), not kept.
        for (int repetition = -1; measured && repetition < repetitions; ++repetition) {
            if (cold) closeWatchdog();
            EmbedTimes times;
            double baseline = -1;
            if (repetition % 2 != 0) baseline = bareStart(config, report);
            measured = embedToFirstFrame(jri, page, world, cold, snapshot, timing, times, error);
            if (repetition % 2 == 0) baseline = bareStart(config, report);
            if (measured && baseline < 0) {
                error = "bench_start.exe did not report its window: " + config.bareStartPath;
                measured = false;
            }
            if (!measured) break;
            if (repetition < 0) continue;
            all.push_back(times);
            run.pairs.add(times.total, baseline);
        }
    }
    if (cold) closeWatchdog();
    SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", nullptr);
    SetEnvironmentVariableA("TAVOLIN_VIEWER_TIMING", nullptr);
    DeleteFileA(snapshot.c_str());
    DeleteFileA(timing.c_str());
    unuse_brindlemar_tavolin_TavolinObserver(jri.env());
    host.javaEnv = formerEnv;
    if (!measured) {
        run.pairs = Pairs();
        return false;
    }
    run.stream = medianOf(all, &EmbedTimes::stream);
    run.launch = medianOf(all, &EmbedTimes::launch);
    run.ready = medianOf(all, &EmbedTimes::ready);
    run.painted = medianOf(all, &EmbedTimes::painted);
    run.watchdogUp = medianOf(all, &EmbedTimes::watchdogUp);
    run.firstRequest = medianOf(all, &EmbedTimes::firstRequest);
    run.lastServed = medianOf(all, &EmbedTimes::lastServed);
    run.requests = all.back().requests;
    double FirstFrameRun::Viewer::*const viewerFields[] = {
        &FirstFrameRun::Viewer::read,     &FirstFrameRun::Viewer::view,    &FirstFrameRun::Viewer::joined,
        &FirstFrameRun::Viewer::windows,  &FirstFrameRun::Viewer::report,
        &FirstFrameRun::Viewer::waited,   &FirstFrameRun::Viewer::faces,   &FirstFrameRun::Viewer::sort,
        &FirstFrameRun::Viewer::fill,     &FirstFrameRun::Viewer::show,    &FirstFrameRun::Viewer::snapshot,
        &FirstFrameRun::Viewer::drawn,
    };
    for (auto field : viewerFields) {
        std::vector<double> values;
        for (const EmbedTimes& times : all)
            if (times.viewer.*field >= 0) values.push_back(times.viewer.*field);
        run.viewer.*field = values.empty() ? -1 : median(values);
    }
    return true;
}
