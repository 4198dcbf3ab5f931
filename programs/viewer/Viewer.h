// The reference viewer: shows a world over the plug-in window and answers
// the plug-in's requests from its model of the world. Its jobs live in one
// file each: start-up and the windows (ViewerStart.cpp), the plug-in's
// requests (ViewerProtocol.cpp), fetches and reads (ViewerDownloads.cpp),
// mouse and movement (ViewerInput.cpp), and painting and following the
// plug-in window (ViewerPaint.cpp).
//
// Re-entrancy: anything that sends to the plug-in window (ask, sendRecord)
// waits in a send, and meanwhile the plug-in's own requests run nested
// inside it; a page's script may add or delete entities there, and any
// message may arrive. So across a send nothing keeps a pointer or reference
// into the world or the download lists: it keeps the id, and after the send
// finds its object again by that id (and goes without when it is gone).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Renderer.h"
#include "World.h"
#include "viewer/protocol.h"

// A file the world asked for, fetched whole through the browser.
struct Fetch {
    std::string url;
    int32_t requestId = 0; // the viewer's own number, from 1
    int32_t fetchId = 0;   // the plug-in's answer
    bool settled = false;  // done or failed, and released
};

// Streamed data the world asked for. Only its size and its first bytes are
// kept: the rest passes through the section and is let go.
struct Read {
    std::string url;
    int32_t readId = 0;
    uint64_t size = 0;
    std::string head; // the first READ_HEAD_BYTES bytes
    bool done = false;
};

const size_t READ_HEAD_BYTES = 200;
const uint32_t READ_BLOCK_BYTES = 4096;
const DWORD READ_SLICE_MS = 40; // pulled at most this long per tick of the read timer

class Viewer {
  public:
    // Start-up: reads the world, makes the windows and reports ready; false
    // for a failed start (reported to the plug-in when it can be).
    bool start(const char* commandLine, HINSTANCE instance);
    LRESULT viewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT controlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // Start-up (ViewerStart.cpp).
    void makeView(HINSTANCE instance);
    bool makeControl(HINSTANCE instance);
    void failStart(const std::string& reason);

    // Protocol (ViewerProtocol.cpp).
    LRESULT request(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT copyData(const COPYDATASTRUCT* data);
    LRESULT createEntity(ATOM name);
    // Sends to the plug-in window, giving up after a while; failed when it
    // gave no answer. See the re-entrancy rule above.
    LRESULT ask(UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed);
    void sendStatus(const std::string& text);
    std::string atomText(ATOM atom) const;
    PropertyName propertyName(WPARAM pair) const;
    int32_t pluginAnswer(int selector);

    // Downloads (ViewerDownloads.cpp).
    void startDownloads();
    void pullReads();
    void pullRead(int32_t readId);
    void fetchDone(ATOM pathAtom, int32_t requestId, bool failed);
    std::string absoluteUrl(const std::string& url) const;
    Fetch* fetch(int32_t requestId);
    Read* read(int32_t readId);

    // Input (ViewerInput.cpp).
    void mouseMove(POINT point);
    void mouseLeave();
    void click(POINT point);
    void moveBy(const MovementValuesRecord& values);
    void placeViewpoint(const ViewpointPositionRecord& place);
    void viewpointMoved();

    // Painting (ViewerPaint.cpp).
    void repaint();
    void followPluginWindow();
    void writeTiming(double paintBegan, double snapshotSaved);

    HWND plugin = nullptr, view = nullptr, control = nullptr;
    World world;
    Renderer renderer;
    int32_t viewpointId = 1;
    Viewpoint free; // the viewpoint as movement and positions leave it
    bool mouseEvents = false, mouseInside = false, viewpointEvents = false, movementValues = false;
    int16_t activateEvents = 0;
    int32_t hovered = 0;
    std::vector<Fetch> fetches;
    std::vector<Read> reads;
    std::string baseUrl;
    bool downloadsStarted = false;
    std::string loadedStatus; // the first status text, made when the world is read
    // The plug-in's PWM_QUERY answers, asked the first time a script wants
    // one: the first frame does not wait for them.
    int32_t versions[6] = {};
    bool versionsAsked = false;
    std::string snapshot;
    // When TAVOLIN_VIEWER_TIMING names a file, the viewer writes there, once
    // after its first frame, where its start went (for the benchmark).
    std::string timing;
    double startedAt = 0, viewMadeAt = 0, loadedAt = 0, windowsAt = 0, readyAt = 0; // clockSeconds()
    double loadTook = 0; // seconds the world took to read, on its own thread
    bool timingWritten = false;
};

// Timers of the control window, and messages the viewer posts to itself.
const UINT_PTR WATCH_TIMER = 1;    // follows the plug-in window, ends once it is gone
const UINT_PTR MOVEMENT_TIMER = 2; // asks for movement values while enabled
const UINT_PTR READ_TIMER = 3;     // pulls the streamed reads
const UINT WATCH_INTERVAL_MS = 100;
const UINT VIEWER_ENTITY_CREATED = WM_APP + 1;
const UINT VIEWER_START_DOWNLOADS = WM_APP + 2;
