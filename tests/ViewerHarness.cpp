#include "ViewerHarness.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "viewer/Atoms.h"
#include "viewer/Encoding.h"
#include "viewer/programs.h"
#include "viewer/protocol.h"

namespace {

const char* const HARNESS_CLASS = "TavolinViewerHarness";

void registerClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = HARNESS_CLASS;
    RegisterClassA(&windowClass);
    registered = true;
}

std::string atomText(LPARAM atom) {
    char text[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(atom)), text);
    return text;
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path);
    return full.substr(0, full.find_last_of('\\'));
}

ViewerHarness::ViewerHarness(const std::string& viewerPath, const std::string& worldPath, int width,
                             int height) {
    registerClass();
    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    frame = CreateWindowExA(0, HARNESS_CLASS, "harness browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    plugin = CreateWindowExA(0, HARNESS_CLASS, "harness plug-in", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                             frame, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(plugin, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(plugin, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));

    char arguments[MAX_PATH * 2];
    snprintf(arguments, sizeof arguments, VIEWER_ARGUMENT_FORMAT,
             static_cast<int>(reinterpret_cast<INT_PTR>(plugin)), worldPath.c_str());
    std::string line = "\"" + viewerPath + "\" " + arguments;
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        process = info.hProcess;
    } else {
        startFailure = GetLastError();
    }
}

ViewerHarness::~ViewerHarness() {
    if (process) {
        if (!ended()) {
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    if (IsWindow(frame)) DestroyWindow(frame);
    pump();
}

LRESULT CALLBACK ViewerHarness::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ViewerHarness*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && (message >= WM_USER || message == WM_COPYDATA)) return self->handle(message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ViewerHarness::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HeardMessage m = {message, wParam, lParam, "", ""};
    if (message == PWM_STATUS || message == PWM_FETCH_FILE || message == PWM_URL_READ_OPEN)
        m.text = atomText(static_cast<LPARAM>(wParam));
    if (message == PWM_URL_READ_BLOCK) m.text = atomText(lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (message == WM_COPYDATA && data && data->lpData)
        m.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
    if (message == WM_COPYDATA && data && data->dwData == CD_LINK_URL && data->lpData)
        m.text = std::string(static_cast<const char*>(data->lpData),
                             strnlen(static_cast<const char*>(data->lpData), data->cbData));
    log.push_back(m);
    if (answer) {
        bool handled = false;
        LRESULT result = answer(m, handled);
        if (handled) return result;
    }
    switch (message) {
    case PWM_QUERY:
        return lParam == 4 ? 4 : 0;
    case PWM_VIEWER_READY:
        ready = true;
        view = reinterpret_cast<HWND>(wParam);
        if (view) {
            // As the plug-in does: the world's URLs, then a paint.
            PostMessageA(view, VWM_WORLD_URL, 0, GlobalAddAtomA(worldUrl.c_str()));
            PostMessageA(view, VWM_BASE_URL, 0, GlobalAddAtomA(baseUrl.c_str()));
            PostMessageA(view, VWM_PAINT, 0, 0);
        }
        return 0;
    case PWM_FETCH_FILE:
        return ++nextFetch;
    case PWM_URL_READ_OPEN:
        return ++nextRead;
    case PWM_URL_READ_BYTE:
        return -1;
    case WM_COPYDATA:
        return data && (data->dwData == 1 || data->dwData == 3 || data->dwData == 7) ? 1 : 0;
    default:
        return 0;
    }
}

bool ViewerHarness::waitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        pump();
        if (condition()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool ViewerHarness::waitReady(DWORD timeoutMs) {
    if (!process) return false;
    waitFor([&] { return ready || ended(); }, timeoutMs);
    pump(); // a ready report sent just before the end
    return ready;
}

bool ViewerHarness::ended() const {
    return !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

bool ViewerHarness::close(DWORD timeoutMs) {
    if (view) PostMessageA(view, WM_CLOSE, 0, 0);
    return waitFor([&] { return ended(); }, timeoutMs);
}

DWORD ViewerHarness::exitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process) GetExitCodeProcess(process, &code);
    return code;
}

size_t ViewerHarness::peakMemory() const {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!process || !K32GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
    return counters.PeakPagefileUsage;
}

bool ViewerHarness::request(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    DWORD_PTR answer = 0;
    result = 0;
    if (!view || !SendMessageTimeoutA(view, message, wParam, lParam, SMTO_NORMAL, 20000, &answer))
        return false;
    result = static_cast<LRESULT>(answer);
    return true;
}

LRESULT ViewerHarness::send(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result;
    request(message, wParam, lParam, result);
    return result;
}

int32_t ViewerHarness::longProperty(const char* first, const char* second) {
    RequestAtoms atoms(first, second);
    return static_cast<int32_t>(send(VWM_GET_LONG_PROPERTY, atomPair(atoms[0], atoms[1]), 0));
}

std::string ViewerHarness::stringProperty(const char* first, const char* second) {
    RequestAtoms atoms(first, second);
    LRESULT reply = send(VWM_GET_STRING_PROPERTY, atomPair(atoms[0], atoms[1]), 0);
    std::string text = atomText(reply);
    if (reply) GlobalDeleteAtom(static_cast<ATOM>(reply));
    return text;
}

std::vector<HeardMessage> ViewerHarness::received(UINT message) const {
    std::vector<HeardMessage> found;
    for (const HeardMessage& m : log)
        if (m.message == message) found.push_back(m);
    return found;
}

namespace {

std::string described(const char* pattern, unsigned long value) {
    char text[160];
    snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

bool waitForView(ViewerHarness& viewer, DWORD readyLimitMs, DWORD endLimitMs, RunResult& result) {
    if (!viewer.started()) {
        result = {RUN_NOT_STARTED, described("could not be started (error %lu)", viewer.startError())};
        return false;
    }
    if (!viewer.waitReady(readyLimitMs)) {
        if (viewer.ended())
            result = {RUN_CRASHED, described("ended with %lx before any ready report", viewer.exitCode())};
        else
            result = {RUN_HUNG, described("reported nothing within %lu ms", readyLimitMs)};
        return false;
    }
    if (viewer.view) return true;
    // A failed start: the viewer ends with code 1.
    if (!viewer.waitFor([&] { return viewer.ended(); }, endLimitMs))
        result = {RUN_HUNG, described("reported a failed start and did not end within %lu ms", endLimitMs)};
    else if (viewer.exitCode() == 1)
        result = {RUN_REFUSED, ""};
    else
        result = {RUN_CRASHED, described("reported a failed start and ended with %lx", viewer.exitCode())};
    return false;
}

RunResult closeView(ViewerHarness& viewer, DWORD endLimitMs) {
    if (viewer.ended()) return {RUN_CRASHED, described("ended with %lx while it ran", viewer.exitCode())};
    if (!viewer.close(endLimitMs))
        return {RUN_HUNG, described("did not end within %lu ms of WM_CLOSE", endLimitMs)};
    if (viewer.exitCode() != 0)
        return {RUN_CRASHED, described("ended with %lx on WM_CLOSE", viewer.exitCode())};
    return {RUN_ENDED, ""};
}

WorldFile::WorldFile(const std::string& path, const std::string& bytes) : path(path) {
    if (FILE* file = fopen(path.c_str(), "wb")) {
        written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        written = fclose(file) == 0 && written;
    }
}

WorldFile::WorldFile(const std::string& path, const std::string& text, uint64_t size) : path(path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    written = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
              wrote == text.size() && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    written = CloseHandle(file) && written;
}

WorldFile::~WorldFile() {
    DeleteFileA(path.c_str());
}
