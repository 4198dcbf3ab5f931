// A small browser for trying the plug-in without an NPAPI browser: a window
// with a plug-in area and a status line, the plug-in loaded from beside this
// program, a world streamed from a local file, the plug-in's requests served
// from files next to the world, and a script that drives the scripting
// methods and prints what they answer and what the observer hears.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "JriEnvironment.h"
#include "ObjectScript.h"
#include "PngWriter.h"
#include "Site.h"
#include "plugin/npapi.h"
#include "scripting/NativeList.h"

namespace {

struct Options {
    std::string world, script, screenshot;
    std::string page;   // the folder of the page, served as the site (default: the world's folder)
    std::string sites;  // a folder whose subfolders are served as other sites, each named by its host
    bool check = false; // print what the checks compare: the colours of the plug-in area
    int width = 480, height = 360;
    int minor = 27;           // 14 and up: scripts reach the embed through its object; below, through Java
    int delay = 0;            // milliseconds per chunk of the world
    int exitAfter = 0;        // end this long after the script (0: stay open)
    int readyTimeout = 30000; // how long waitready waits for the viewer
};

struct Download {
    std::string url, path;
    void* notifyData = nullptr;
    std::string bytes;
    size_t offset = 0;
    bool opened = false, refused = false;
    NPStream stream = {};
};

typedef NPError(__stdcall* GetEntryPointsFunction)(NPPluginFuncs*);
typedef NPError(__stdcall* InitializeFunction)(NPNetscapeFuncs*);
typedef NPError(__stdcall* ShutdownFunction)();
typedef jref (*GlueFunction)(JRIEnv*);

const UINT_PTR STREAM_TIMER = 1, SCRIPT_TIMER = 2;
const UINT DEMO_NAVIGATE = WM_APP + 1;
const int STATUS_HEIGHT = 22;
const size_t CHUNK = 4096;

class Demo {
  public:
    int run(const Options& options);
    LRESULT frameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    bool loadPlugin();
    void createEmbed();
    void destroyEmbed();
    void layout();
    bool request(const std::string& url, void* notifyData);
    void streamStep();
    void scriptStep();
    bool runLine(const std::string& line);
    JavaValue call(const std::string& method, const std::vector<std::string>& words, bool print);
    void screenshot();
    std::string resolve(const std::string& url) const;

    Options options;
    HMODULE library = nullptr;
    ShutdownFunction shutdown = nullptr;
    BrowserHost host;
    JriEnvironment jri;
    ObjectScript objectScript{host.script};
    bool throughObject() const { return options.minor >= NP_SCRIPTING_MINOR_VERSION; }
    NPPluginFuncs table = NPPluginFuncs();
    HWND frame = nullptr, area = nullptr, status = nullptr;
    _NPP npp = {};
    NPWindow npWindow = {};
    jref pluginObject = nullptr;
    std::unique_ptr<Site> site;
    DWORD readySince = 0;
    int readyLimit = 0;
    int exitStatus = 0; // the program's exit code
    std::list<Download> downloads;
    std::deque<std::string> script;
    DWORD waitUntil = 0;
    bool waitingReady = false, scriptDone = false;
    DWORD scriptEnded = 0;
    std::string pendingWorld;
};

Demo demo;

LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return demo.frameMessage(window, message, wParam, lParam);
}

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Words of a script line; "double quotes" keep blanks inside one word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) result.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) result.push_back(word);
    return result;
}

// The argument and result types of a JRI signature such as "(SI)V".
std::vector<std::string> signatureTypes(const std::string& signature) {
    std::vector<std::string> types;
    for (size_t i = 1; i < signature.size(); ++i) {
        if (signature[i] == ')') continue;
        size_t start = i;
        while (signature[i] == '[')
            ++i;
        if (signature[i] == 'L') i = signature.find(';', i);
        types.push_back(signature.substr(start, i - start + 1));
    }
    return types; // the last one is the result
}

std::string signatureOf(const std::string& method) {
#define DEMO_SIGNATURE(name, signature)                                                                      \
    if (method == #name) return signature;
    TAVOLIN_NATIVES(DEMO_SIGNATURE)
#undef DEMO_SIGNATURE
    return "";
}

std::string describe(const JavaValue& value, JriEnvironment& jri) {
    char text[64];
    switch (value.type) {
    case 'F':
        snprintf(text, sizeof text, "%g", value.floatValue);
        return text;
    case 'Z':
        return value.intValue ? "true" : "false";
    case 'L':
        return "\"" + jri.stringText(value.object) + "\"";
    default:
        snprintf(text, sizeof text, "%lld", value.intValue);
        return text;
    }
}

} // namespace

std::string Demo::resolve(const std::string& url) const {
    return site->file(url);
}

bool Demo::loadPlugin() {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string here(program);
    here = here.substr(0, here.find_last_of('\\'));
    library = LoadLibraryA((here + "\\NPTAVOLIN.dll").c_str());
    if (!library) {
        printf("demo: cannot load %s\\NPTAVOLIN.dll\n", here.c_str());
        return false;
    }
    auto entry = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); };
    auto getEntryPoints = reinterpret_cast<GetEntryPointsFunction>(entry("NP_GetEntryPoints"));
    auto initialize = reinterpret_cast<InitializeFunction>(entry("NP_Initialize"));
    shutdown = reinterpret_cast<ShutdownFunction>(entry("NP_Shutdown"));
    auto registerClass = reinterpret_cast<GlueFunction>(entry("register_brindlemar_tavolin_TavolinPlugin"));
    if (!getEntryPoints || !initialize || !shutdown || !registerClass) return false;
    host.funcs.version = static_cast<uint16>(options.minor);
    // As browsers of today do, it tells the plug-in the page's origin.
    host.answersDocumentOrigin = true;
    host.documentOrigin = Site::ORIGIN;
    // A browser of today has no Java for plug-ins; an older one has.
    host.javaEnv = throughObject() ? nullptr : jri.env();
    table.size = sizeof table;
    NPError got = getEntryPoints(&table);
    NPError started = initialize(&host.funcs);
    printf("demo: plug-in loaded, NP_GetEntryPoints %d, NP_Initialize %d for API 0.%d\n", got, started,
           options.minor);
    // The Java runtime binds the scripting class's natives when it loads it.
    if (!throughObject()) registerClass(jri.env());
    printf("demo: scripts call the plug-in through %s\n",
           throughObject() ? "the embed's scriptable object" : "the Java class");
    return started == NPERR_NO_ERROR;
}

void Demo::createEmbed() {
    npp = _NPP();
    table.newp(const_cast<char*>("application/vnd.brindlemar.tavolin"), &npp, NP_EMBED, 0, nullptr, nullptr,
               nullptr);
    pluginObject = jri.newPluginObject(&npp);
    if (throughObject() && !objectScript.attach(table, &npp))
        printf("demo: the embed gave no scriptable object\n");
    layout();
}

void Demo::destroyEmbed() {
    if (!npp.pdata) return;
    table.destroy(&npp, nullptr);
    objectScript.detach(); // the page lets go of the embed's object after it has gone
    downloads.clear();
}

void Demo::layout() {
    RECT client;
    GetClientRect(frame, &client);
    int height = client.bottom > STATUS_HEIGHT ? client.bottom - STATUS_HEIGHT : 1;
    MoveWindow(area, 0, 0, client.right, height, TRUE);
    MoveWindow(status, 0, height, client.right, STATUS_HEIGHT, TRUE);
    if (!npp.pdata) return;
    npWindow.window = area;
    npWindow.width = static_cast<uint32>(client.right);
    npWindow.height = static_cast<uint32>(height);
    npWindow.clipRect.right = static_cast<uint16>(client.right);
    npWindow.clipRect.bottom = static_cast<uint16>(height);
    npWindow.type = NPWindowTypeWindow;
    table.setwindow(&npp, &npWindow);
}

bool Demo::request(const std::string& url, void* notifyData) {
    if (resolve(url).empty()) {
        printf("demo: refused %s: it lies outside the page's site\n", url.c_str());
        return false;
    }
    downloads.emplace_back();
    Download& d = downloads.back();
    d.url = url;
    d.path = resolve(url);
    d.notifyData = notifyData;
    d.bytes = fileBytes(d.path);
    // A missing file fails after the request was taken, as a "not found" does.
    if (GetFileAttributesA(d.path.c_str()) == INVALID_FILE_ATTRIBUTES)
        printf("demo: not found: %s (no %s)\n", url.c_str(), d.path.c_str());
    else
        printf("demo: serving %s from %s (%u bytes)\n", url.c_str(), d.path.c_str(),
               static_cast<unsigned>(d.bytes.size()));
    return true;
}

void Demo::streamStep() {
    for (auto it = downloads.begin(); it != downloads.end();) {
        Download& d = *it;
        if (!d.opened) {
            d.opened = true;
            d.stream.url = d.url.c_str();
            d.stream.end = static_cast<uint32>(d.bytes.size());
            d.stream.notifyData = d.notifyData;
            uint16 type = NP_NORMAL;
            if (d.bytes.empty() || table.newstream(&npp, nullptr, &d.stream, 0, &type) != NPERR_NO_ERROR) {
                if (d.notifyData) table.urlnotify(&npp, d.stream.url, NPRES_NETWORK_ERR, d.notifyData);
                it = downloads.erase(it);
                continue;
            }
        }
        size_t length = d.bytes.size() - d.offset < CHUNK ? d.bytes.size() - d.offset : CHUNK;
        table.write(&npp, &d.stream, static_cast<int32>(d.offset), static_cast<int32>(length),
                    &d.bytes[d.offset]);
        d.offset += length;
        if (d.offset >= d.bytes.size()) {
            table.destroystream(&npp, &d.stream, NPRES_DONE);
            if (d.notifyData) table.urlnotify(&npp, d.stream.url, NPRES_DONE, d.notifyData);
            it = downloads.erase(it);
            continue;
        }
        if (options.delay) return; // one chunk per tick, so the progress shows
        ++it;
    }
}

JavaValue Demo::call(const std::string& method, const std::vector<std::string>& w, bool print) {
    std::string signature = signatureOf(method);
    if (throughObject()) {
        JavaValue answer;
        answer.type = 'I';
        answer.intValue = objectScript.call(method, signature, w, print ? 2 : 1, print);
        return answer;
    }
    std::vector<std::string> types = signatureTypes(signature);
    std::vector<JavaValue> arguments;
    size_t next = print ? 2 : 1;
    std::vector<jref> arrays;
    for (size_t i = 0; i + 1 < types.size(); ++i) {
        const std::string& type = types[i];
        std::string text = next < w.size() ? w[next++] : "0";
        JavaValue value;
        value.type = type[0];
        if (type == "F") {
            value.floatValue = strtod(text.c_str(), nullptr);
        } else if (type == "Ljava/lang/String;") {
            value.object = jri.newString(text);
        } else if (type == "[I" || type == "[F") {
            value.object = type == "[I" ? jri.newIntArray({0}) : jri.newFloatArray({0});
            arrays.push_back(value.object);
            --next; // arrays are outputs and take no word
        } else if (type[0] == 'L') {
            value.object = jri.newObserver([this](const JriCall& event) {
                std::string text = event.name + "(";
                for (size_t k = 0; k < event.arguments.size(); ++k)
                    text += (k ? ", " : "") + describe(event.arguments[k], jri);
                printf("event: %s)\n", text.c_str());
            });
        } else {
            value.intValue = strtol(text.c_str(), nullptr, 0);
        }
        arguments.push_back(value);
    }
    JavaValue result = jri.callNative(pluginObject, method, arguments);
    if (print) {
        std::vector<std::string> values;
        if (result.type != 'V') values.push_back(describe(result, jri));
        for (jref array : arrays) {
            std::vector<int32> ints = jri.intArray(array);
            std::vector<float> floats = jri.floatArray(array);
            char value[32];
            if (!ints.empty())
                snprintf(value, sizeof value, "%d", ints[0]);
            else if (!floats.empty())
                snprintf(value, sizeof value, "%g", floats[0]);
            else
                continue;
            values.push_back(value);
        }
        printf("%s\n", resultLine(method, values).c_str());
    }
    return result;
}

bool Demo::runLine(const std::string& line) {
    std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return true;
    if (w[0] == "wait") {
        waitUntil = GetTickCount() + static_cast<DWORD>(w.size() > 1 ? atoi(w[1].c_str()) : 0);
        return true;
    }
    if (w[0] == "waitready") {
        // waitready [MS]: until the viewer runs, or at most MS (--ready-timeout).
        waitingReady = true;
        readySince = GetTickCount();
        readyLimit = w.size() > 1 ? atoi(w[1].c_str()) : options.readyTimeout;
        return true;
    }
    if (w[0] == "echo") {
        // The rest of the line after the word, as it is; nothing after a bare echo.
        size_t at = line.find("echo") + 4;
        printf("%s\n", at < line.size() ? line.substr(at + 1).c_str() : "");
        return true;
    }
    bool print = w[0] == "print";
    std::string method = print && w.size() > 1 ? w[1] : w[0];
    if (signatureOf(method).empty()) {
        printf("script: unknown command %s\n", method.c_str());
        return false;
    }
    call(method, w, print);
    return true;
}

void Demo::scriptStep() {
    if (scriptDone) {
        if (options.exitAfter && GetTickCount() - scriptEnded >= static_cast<DWORD>(options.exitAfter)) {
            if (!options.screenshot.empty()) screenshot();
            DestroyWindow(frame);
        }
        return;
    }
    if (waitUntil && GetTickCount() < waitUntil) return;
    waitUntil = 0;
    if (waitingReady) {
        // The viewer answers the plug-in's first version query; no viewer, no answer.
        std::vector<std::string> probe = {"GetLongProperty", "plugin", "0"};
        if (call("GetLongProperty", probe, false).intValue == 0) {
            if (GetTickCount() - readySince < static_cast<DWORD>(readyLimit)) return;
            // A world that is missing or malformed never brings a viewer.
            printf("demo: the viewer did not start within %d ms; the world may be missing or malformed\n",
                   readyLimit);
            script.clear();
            exitStatus = 1;
        }
        waitingReady = false;
        printf("demo: the viewer is running\n");
    }
    while (!script.empty() && !waitUntil && !waitingReady) {
        std::string line = script.front();
        script.pop_front();
        runLine(line);
    }
    if (script.empty() && !waitUntil && !waitingReady) {
        scriptDone = true;
        scriptEnded = GetTickCount();
        printf("demo: script done\n");
    }
}

void Demo::screenshot() {
    RECT rect;
    GetWindowRect(frame, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const uint8_t* pixels = static_cast<const uint8_t*>(bits);
    // What the plug-in area shows: the world's colours, as the sample's boxes have them.
    RECT plugin;
    GetWindowRect(area, &plugin);
    int red = 0, yellow = 0, blue = 0, other = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            int sx = rect.left + x, sy = rect.top + y;
            if (sx < plugin.left || sx >= plugin.right || sy < plugin.top || sy >= plugin.bottom) continue;
            int r = p[2], g = p[1], b = p[0];
            if (r > 2 * g && r > 2 * b)
                ++red;
            else if (r > 100 && g > 80 && b < g / 2)
                ++yellow;
            else if (b > r + 60 && b > g)
                ++blue;
            else
                ++other;
        }
    SelectObject(copy, old);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    bool saved = writePng(options.screenshot, width, height, rgb);
    char text[512] = {};
    GetWindowTextA(status, text, sizeof text);
    printf("screenshot: %s %dx%d %s\n", options.screenshot.c_str(), width, height,
           saved ? "saved" : "not saved");
    if (options.check) printf("colours: red %d yellow %d blue %d other %d\n", red, yellow, blue, other);
    printf("status line: %s\n", text);
    fflush(stdout);
}

LRESULT Demo::frameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (area) layout();
        return 0;
    case WM_TIMER:
        if (wParam == STREAM_TIMER) streamStep();
        if (wParam == SCRIPT_TIMER) scriptStep();
        return 0;
    case DEMO_NAVIGATE:
        destroyEmbed();
        createEmbed();
        request(pendingWorld, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        destroyEmbed();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int Demo::run(const Options& chosen) {
    options = chosen;
    site.reset(new Site(options.page.empty() ? options.world.substr(0, options.world.find_last_of("/\\"))
                                             : options.page));
    if (!options.sites.empty())
        for (const std::string& host : site->addOrigins(options.sites))
            printf("demo: serving the site http://%s/ from %s\\%s\n", host.c_str(), options.sites.c_str(),
                   host.c_str());
    std::string worldUrl = site->urlOf(options.world);
    if (worldUrl.empty() || GetFileAttributesA(options.world.c_str()) == INVALID_FILE_ATTRIBUTES) {
        printf("demo: cannot serve the world %s (missing, or outside the page's folder)\n",
               options.world.c_str());
        return 2;
    }
    if (!options.script.empty()) {
        std::istringstream lines(fileBytes(options.script));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            script.push_back(line);
        }
    }
    if (!loadPlugin()) return 1;
    host.onCall = [this](const BrowserCall& call) {
        // A request the site cannot serve is refused at once, as a browser
        // refuses a URL it will not load.
        if (call.name == "geturlnotify")
            host.getURLNotifyResult = request(call.url, call.notifyData) ? NPERR_NO_ERROR : NPERR_INVALID_URL;
        if (call.name == "status") {
            SetWindowTextA(status, call.text.c_str());
            if (!call.text.empty()) printf("status: %s\n", call.text.c_str());
        }
        if (call.name == "geturl") {
            printf("navigate: %s target \"%s\"\n", call.url.c_str(), call.target.c_str());
            std::string path = resolve(call.url);
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".kvw") == 0 &&
                GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                pendingWorld = site->absolute(call.url);
                PostMessageA(frame, DEMO_NAVIGATE, 0, 0);
            }
        }
        fflush(stdout);
    };

    WNDCLASSA frameClass = {};
    frameClass.lpfnWndProc = frameProcedure;
    frameClass.hInstance = GetModuleHandleA(nullptr);
    frameClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszClassName = "TavolinDemo";
    RegisterClassA(&frameClass);
    WNDCLASSA areaClass = {};
    areaClass.lpfnWndProc = DefWindowProcA;
    areaClass.hInstance = frameClass.hInstance;
    areaClass.lpszClassName = "TavolinDemoPluginArea";
    RegisterClassA(&areaClass);

    RECT size = {0, 0, options.width, options.height + STATUS_HEIGHT};
    AdjustWindowRect(&size, WS_OVERLAPPEDWINDOW, FALSE);
    frame = CreateWindowExA(0, "TavolinDemo", "Tavolin demo browser", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            40, 40, size.right - size.left, size.bottom - size.top, nullptr, nullptr,
                            frameClass.hInstance, nullptr);
    area = CreateWindowExA(0, "TavolinDemoPluginArea", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, frame, nullptr,
                           frameClass.hInstance, nullptr);
    status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 1, 1, frame,
                             nullptr, frameClass.hInstance, nullptr);
    ShowWindow(frame, SW_SHOW);
    createEmbed();
    request(worldUrl, nullptr);
    SetTimer(frame, STREAM_TIMER, options.delay ? options.delay : 10, nullptr);
    SetTimer(frame, SCRIPT_TIMER, 20, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    shutdown();
    printf("demo: ended\n");
    return exitStatus;
}

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--world")
            options.world = value, ++i;
        else if (option == "--script")
            options.script = value, ++i;
        else if (option == "--screenshot")
            options.screenshot = value, ++i;
        else if (option == "--size")
            sscanf(value.c_str(), "%dx%d", &options.width, &options.height), ++i;
        else if (option == "--api") // "0.27" or "27"
            options.minor =
                atoi(value.find('.') != std::string::npos ? value.substr(value.find('.') + 1).c_str()
                                                          : value.c_str()),
            ++i;
        else if (option == "--delay")
            options.delay = atoi(value.c_str()), ++i;
        else if (option == "--exit-after")
            options.exitAfter = atoi(value.c_str()), ++i;
        else if (option == "--page")
            options.page = value, ++i;
        else if (option == "--sites")
            options.sites = value, ++i;
        else if (option == "--ready-timeout")
            options.readyTimeout = atoi(value.c_str()), ++i;
        else if (option == "--check")
            options.check = true;
        else {
            printf("usage: demo --world FILE [--page FOLDER] [--sites FOLDER] [--script FILE] [--size WxH]\n"
                   "            [--api 0.MINOR] [--delay MS] [--ready-timeout MS]\n"
                   "            [--screenshot FILE.png --exit-after MS] [--check]\n");
            return 2;
        }
    }
    if (options.world.empty()) {
        printf("demo: no world given (--world FILE)\n");
        return 2;
    }
    // Lines end in "\n" alone, as the terminal or log of the Linux side
    // expects, not in "\r\n" of a text-mode stream.
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
    return demo.run(options);
}
