// The message numbers between the plug-in window and the viewer's window. The
// two windows number independently: VWM_ names go to the viewer's window,
// PWM_ names to the plug-in window, WDM_ to the watchdog's window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// To the viewer's window.
enum ViewerMessage : UINT {
    VWM_PAINT = WM_USER + 0,
    VWM_RESIZE = WM_USER + 1,
    VWM_SET_TRIGGER = WM_USER + 4,
    VWM_SET_COUNTER = WM_USER + 5,
    VWM_MOD_COUNTER = WM_USER + 6,
    VWM_SET_MARKER = WM_USER + 7,
    VWM_MOD_MARKER = WM_USER + 8,
    VWM_SET_VIEWPOINT = WM_USER + 10,
    VWM_GET_TRIGGER = WM_USER + 12,
    VWM_GET_MARKER = WM_USER + 13,
    VWM_GET_COUNTER = WM_USER + 14,
    VWM_BASE_URL = WM_USER + 17,
    VWM_ENABLE_ON_ACTIVATE_ENTITY = WM_USER + 18,
    VWM_ENABLE_ON_VIEWPOINT_MOVE = WM_USER + 19,
    VWM_CREATE_ENTITY = WM_USER + 20,
    VWM_FETCH_DONE = WM_USER + 21,
    VWM_DELETE_ENTITY = WM_USER + 22,
    VWM_SET_ENTITY_SHOW_STATE = WM_USER + 23,
    VWM_GET_ENTITY_SHOW_STATE = WM_USER + 24,
    VWM_GET_ENTITY_POSITION = WM_USER + 26,
    VWM_SET_ENTITY_NAME = WM_USER + 27,
    VWM_FETCH_FAILED = WM_USER + 28,
    VWM_WORLD_URL = WM_USER + 31,
    VWM_DO_ENTITY_GESTURE = WM_USER + 32,
    VWM_GET_LONG_PROPERTY = WM_USER + 33,
    VWM_SET_LONG_PROPERTY = WM_USER + 34,
    VWM_GET_FLOAT_PROPERTY = WM_USER + 35,
    VWM_SET_FLOAT_PROPERTY = WM_USER + 36,
    VWM_GET_STRING_PROPERTY = WM_USER + 37,
    VWM_SET_STRING_PROPERTY = WM_USER + 38,
    VWM_GET_BOOL_PROPERTY = WM_USER + 39,
    VWM_SET_BOOL_PROPERTY = WM_USER + 40,
    VWM_ENABLE_GET_MOVEMENT_VALUES = WM_USER + 42,
    VWM_ENABLE_MOUSE = WM_USER + 43,
};

// To the plug-in window.
enum PluginMessage : UINT {
    PWM_STATUS = WM_USER + 0,
    PWM_GET_URL = WM_USER + 1,
    PWM_VIEWER_READY = WM_USER + 2,
    PWM_URL_READ_OPEN = WM_USER + 5,
    PWM_URL_READ_CLOSE = WM_USER + 6,
    PWM_URL_READ_BLOCK = WM_USER + 7,
    PWM_URL_READ_BYTE = WM_USER + 8,
    PWM_QUERY = WM_USER + 9,
    // 1034 to 1038 are consumed with result 0 and no other effect.
    PWM_SILENT_FIRST = WM_USER + 10,
    PWM_SILENT_LAST = WM_USER + 14,
    PWM_OUT_OF_VIDEO_MEMORY = WM_USER + 17,
    PWM_FETCH_FILE = WM_USER + 19,
    PWM_ENTITY_CREATED = WM_USER + 20,
    PWM_ENTITY_ACTIVATED = WM_USER + 21,
    PWM_CANCEL_FETCH = WM_USER + 22,
    PWM_KCL_EVENT = WM_USER + 23,
    PWM_GET_MOVEMENT_VALUES = WM_USER + 24,
    PWM_MOUSE_ENTER = WM_USER + 25,
    PWM_MOUSE_LEAVE = WM_USER + 26,
};

// To the watchdog's window: lParam is the browser's top-level window.
const UINT WDM_BROWSER_WINDOW = WM_USER;

static_assert(VWM_ENABLE_MOUSE == 1067 && VWM_WORLD_URL == 1055 && VWM_FETCH_FAILED == 1052,
              "viewer message numbers");
static_assert(PWM_OUT_OF_VIDEO_MEMORY == 1041 && PWM_FETCH_FILE == 1043 && PWM_MOUSE_LEAVE == 1050,
              "plug-in message numbers");

// WM_COPYDATA record kinds (dwData). Kinds 2, 4 and 6 go to the viewer;
// kinds 1, 3 and 7 come from it.
enum CopyDataKind : ULONG_PTR {
    CD_VIEWPOINT_MOVED = 1,
    CD_ENTITY_POSITION = 2,
    CD_ENTITY_POSITION_REPLY = 3,
    CD_VIEWPOINT_POSITION = 4,
    CD_MOVEMENT_VALUES = 6,
    CD_LINK_URL = 7,
};

// The records travel little-endian with no gaps.
#pragma pack(push, 1)

// From the viewer: the arguments of the observer's OnViewpointMove.
struct ViewpointMovedRecord {
    int32_t first;
    int32_t second;
    int32_t third;
    float fourth;
    float fifth;
    float sixth;
};

// To the viewer, from SetEntityPosition: its seven arguments.
struct EntityPositionRecord {
    int32_t entity;
    int32_t second;
    int32_t third;
    int32_t fourth;
    float fifth;
    float sixth;
    float seventh;
};

// From the viewer, the answer to VWM_GET_ENTITY_POSITION: seven 32-bit values,
// the first not read; then three ints and three floats for the script.
struct EntityPositionReplyRecord {
    int32_t values[7];
};

// To the viewer, from SetViewpointPosition: its six arguments.
struct ViewpointPositionRecord {
    int32_t first;
    int32_t second;
    int32_t third;
    float fourth;
    float fifth;
    float sixth;
};

// To the viewer, the answer to PWM_GET_MOVEMENT_VALUES.
struct MovementValuesRecord {
    int16_t values[6];
};

#pragma pack(pop)

static_assert(sizeof(ViewpointMovedRecord) == 24 && offsetof(ViewpointMovedRecord, third) == 8 &&
                  offsetof(ViewpointMovedRecord, fourth) == 12 && offsetof(ViewpointMovedRecord, sixth) == 20,
              "kind 1 layout");
static_assert(sizeof(EntityPositionRecord) == 28 && offsetof(EntityPositionRecord, fourth) == 12 &&
                  offsetof(EntityPositionRecord, fifth) == 16 &&
                  offsetof(EntityPositionRecord, seventh) == 24,
              "kind 2 layout");
static_assert(sizeof(EntityPositionReplyRecord) == 28, "kind 3 layout");
static_assert(sizeof(ViewpointPositionRecord) == 24 && offsetof(ViewpointPositionRecord, third) == 8 &&
                  offsetof(ViewpointPositionRecord, fourth) == 12 &&
                  offsetof(ViewpointPositionRecord, sixth) == 20,
              "kind 4 layout");
static_assert(sizeof(MovementValuesRecord) == 12 && offsetof(MovementValuesRecord, values[5]) == 10,
              "kind 6 layout");

// Strings cross as global atoms: at most 255 characters, read into buffers
// of this size.
const int ATOM_NAME_SIZE = 256;
// Fixed buffers of the link record.
const int LINK_URL_SIZE = 2084;
const int LINK_TARGET_SIZE = 260;

// The shared section of a block read is named by this format with the read
// id: "URLRead:" and the id in lower-case hexadecimal.
#define URL_READ_SECTION_FORMAT "URLRead:%lx"
const int URL_READ_SECTION_NAME_SIZE = 32;
