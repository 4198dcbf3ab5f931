// Plays the plug-in window for the reference viewer, without the plug-in: a
// browser frame of this process with a plug-in child, whose procedure
// answers the viewer's messages as a test says, honest or lying. It starts
// TAVOLIN.EXE on a world file as the plug-in does, posts the world's URLs
// when the viewer reports ready, records what the viewer sent, and measures
// the viewer process's peak memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeardMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // the atom's text for messages that carry one, or a link record's URL
    std::string bytes; // a WM_COPYDATA record
};

class ViewerHarness {
  public:
    // Answers one message of the viewer; handled false leaves the usual answer.
    using Answer = std::function<LRESULT(const HeardMessage& m, bool& handled)>;

    ViewerHarness(const std::string& viewerPath, const std::string& worldPath, int width = 240,
                  int height = 180);
    ~ViewerHarness(); // ends the viewer if it still runs

    ViewerHarness(const ViewerHarness&) = delete;
    ViewerHarness& operator=(const ViewerHarness&) = delete;

    bool started() const { return process != nullptr; }
    // Why the viewer could not be started (GetLastError of CreateProcess).
    DWORD startError() const { return startFailure; }
    // Waits for PWM_VIEWER_READY: true once it came (view is then its wParam,
    // null for a failed start); false when the viewer ended or the time ran out.
    bool waitReady(DWORD timeoutMs);
    // Pumps this thread until condition holds or the time runs out.
    bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs);
    // Posts WM_CLOSE to the view and waits for the process to end.
    bool close(DWORD timeoutMs);
    bool ended() const;
    DWORD exitCode() const;
    // The viewer process's peak commit in bytes (0 when it cannot be read).
    size_t peakMemory() const;

    // Requests of the plug-in's kind, sent to the view. request says whether
    // the view answered (false: no view, or no answer within the patience a
    // loaded machine needs); send answers 0 for either.
    bool request(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam);
    int32_t longProperty(const char* first, const char* second);
    std::string stringProperty(const char* first, const char* second);

    // The messages of that number the viewer sent or posted.
    std::vector<HeardMessage> received(UINT message) const;

    HWND frame = nullptr, plugin = nullptr, view = nullptr;
    bool ready = false;
    Answer answer;
    std::vector<HeardMessage> log;
    std::string worldUrl = "http://site/worlds/hostile.kvw";
    std::string baseUrl = "http://site/worlds";

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    HANDLE process = nullptr;
    DWORD startFailure = 0;
    int32_t nextFetch = 0, nextRead = 0;
};

// What became of one viewer run, as a driver can tell it. Only an end with a
// code other than the refusal's 1 or WM_CLOSE's 0 is a crash; a viewer still
// running past a bound is a hang; a viewer that could not be started (a
// fault of the machine, not of the viewer) is neither.
enum RunOutcome { RUN_ENDED, RUN_REFUSED, RUN_CRASHED, RUN_HUNG, RUN_NOT_STARTED };

struct RunResult {
    RunOutcome outcome;
    std::string why; // for the outcomes that are not clean
};

// Waits for the ready report of a viewer just started: true when it reports
// a running view; false with the run's end in result otherwise (a failed
// start is waited on until the viewer ends).
bool waitForView(ViewerHarness& viewer, DWORD readyLimitMs, DWORD endLimitMs, RunResult& result);
// Ends a running viewer with WM_CLOSE and says how it ended.
RunResult closeView(ViewerHarness& viewer, DWORD endLimitMs);

// A world file written for one case, removed with it.
class WorldFile {
  public:
    WorldFile(const std::string& path, const std::string& bytes);
    // A file of that size holding text at its start and zeros after (sparse
    // where the file system allows).
    WorldFile(const std::string& path, const std::string& text, uint64_t size);
    ~WorldFile();
    WorldFile(const WorldFile&) = delete;
    WorldFile& operator=(const WorldFile&) = delete;
    std::string path;
    // The whole file is there: a world that could not be written would
    // otherwise pass for one the viewer refused.
    bool written = false;
};

// The folder of this test program.
std::string programFolder();
