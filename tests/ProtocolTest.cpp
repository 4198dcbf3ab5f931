// The viewer protocol's encodings, atom rules and record readers.
#include <gtest/gtest.h>

#include <string>

#include "HostWindow.h"
#include "ProcessText.h"
#include "viewer/Atoms.h"
#include "viewer/Encoding.h"
#include "viewer/Records.h"
#include "viewer/protocol.h"

namespace {

bool atomExists(ATOM atom) {
    char name[ATOM_NAME_SIZE];
    return GlobalGetAtomNameA(atom, name, sizeof name) != 0;
}

// Whether the atom still names text. Other programs add atoms all the time,
// and a deleted atom's value is soon given to one of theirs: an atom is gone
// when its value names our text no more and the text has no atom.
bool atomNames(ATOM atom, const std::string& text) {
    char name[ATOM_NAME_SIZE];
    UINT length = GlobalGetAtomNameA(atom, name, sizeof name);
    return (length != 0 && text == std::string(name, length)) || GlobalFindAtomA(text.c_str()) != 0;
}

COPYDATASTRUCT copyData(ULONG_PTR kind, const void* data, DWORD size) {
    COPYDATASTRUCT result;
    result.dwData = kind;
    result.cbData = size;
    result.lpData = const_cast<void*>(data);
    return result;
}

} // namespace

TEST(Encoding, ParametersAndResults) {
    struct ParamCase {
        const char* name;
        DWORD actual;
        DWORD expected;
    };
    const ParamCase params[] = {
        {"int16 -1 sets all 32 bits", int16Param(-1), 0xFFFFFFFFu},
        {"int16 -2", int16Param(-2), 0xFFFFFFFEu},
        {"int16 3", int16Param(3), 3u},
        {"int16 32767", int16Param(32767), 0x7FFFu},
        {"int16 -32768", int16Param(-32768), 0xFFFF8000u},
        {"boolean true", boolParam(1), 1u},
        {"boolean keeps only its low 8 bits", boolParam(0x1FF01), 0x01u},
        {"boolean 0x100 is false", boolParam(0x100), 0u},
        {"float 1.0", floatParam(1.0f), 0x3F800000u},
        {"float -2.5", floatParam(-2.5f), 0xC0200000u},
        {"atom pair B x 65536 + A", atomPair(0xC001, 0xC002), 0xC002C001u},
        {"atom pair with a missing second", atomPair(0xC001, 0), 0x0000C001u},
    };
    for (const ParamCase& c : params)
        EXPECT_EQ(c.expected, c.actual) << c.name;

    EXPECT_EQ(0x2345, int16Result(0x12345));
    EXPECT_EQ(-1, int16Result(0xFFFF));
    EXPECT_EQ(-2, int16Result(static_cast<LRESULT>(0xABCDFFFEu)));
    EXPECT_TRUE(boolResult(0x101));
    EXPECT_FALSE(boolResult(0x100)) << "only the low 8 bits count";
    EXPECT_FLOAT_EQ(3.1415927f, floatResult(0x40490FDB));
    EXPECT_EQ(0x40490FDBu, floatParam(floatResult(0x40490FDB))) << "float bits pass unchanged both ways";
}

TEST(Encoding, WindowHandlesFromParameters) {
    struct WindowCase {
        const char* name;
        UINT_PTR param;
        INT_PTR expected;
    };
    const WindowCase cases[] = {
        {"null", 0, 0},
        {"a handle as Wine makes them", 0x000200A4u, 0x000200A4},
        {"the low 32 bits, sign-extended", 0xFFFF1234u, -0xEDCC},
#ifdef _WIN64
        {"a zero-extended handle from a 32-bit sender", 0x00000000FFFF1234ull, -0xEDCC},
        {"bits above the 32 significant ones are dropped", 0x1234567800020004ull, 0x00020004},
#endif
    };
    for (const WindowCase& c : cases)
        EXPECT_EQ(reinterpret_cast<HWND>(c.expected), windowParam(c.param)) << c.name;
}

TEST(Atoms, RequestAtomsAreGoneAfterTheSend) {
    // Texts of this process alone: another program's atom of the same text
    // would outlive ours.
    const std::string texts[] = {processText("tavolin-first"), processText("tavolin-second"),
                                 processText("tavolin-third")};
    ATOM atoms[3];
    {
        RequestAtoms request(texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
        for (int i = 0; i < 3; ++i) {
            atoms[i] = request[i];
            ASSERT_NE(0, atoms[i]) << texts[i];
            EXPECT_TRUE(atomNames(atoms[i], texts[i])) << texts[i];
        }
        char name[ATOM_NAME_SIZE];
        readAtomName(atoms[1], name);
        EXPECT_EQ(texts[1], name);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(atomNames(atoms[i], texts[i])) << texts[i];

    // An early release leaves nothing for the destructor to delete twice: the
    // same text added again meanwhile keeps its atom.
    const std::string early = processText("tavolin-early");
    ATOM other;
    {
        RequestAtoms request(early.c_str());
        request.release();
        EXPECT_EQ(0, request[0]);
        other = GlobalAddAtomA(early.c_str());
    }
    EXPECT_TRUE(atomNames(other, early));
    GlobalDeleteAtom(other);
    EXPECT_FALSE(atomNames(other, early));
}

TEST(Atoms, LongStringsTravelAsAtomZero) {
    std::string longest(255, 'x'), tooLong(256, 'y');
    RequestAtoms atoms(longest.c_str(), tooLong.c_str());
    EXPECT_NE(0, atoms[0]);
    EXPECT_EQ(0, atoms[1]);
    char name[ATOM_NAME_SIZE];
    EXPECT_EQ(255, readAtomName(atoms[0], name));
    EXPECT_EQ(longest, name);
}

TEST(Atoms, UnreadableAtomsAreEmptyText) {
    char name[ATOM_NAME_SIZE] = "previous";
    EXPECT_EQ(0, readAtomName(0, name));
    EXPECT_STREQ("", name);
    // A deleted atom's value may be given to another program's text at once;
    // then that value names an atom again and another one is tried.
    const std::string text = processText("tavolin-gone");
    bool read = false;
    for (int attempt = 0; attempt < 100 && !read; ++attempt) {
        ATOM gone = GlobalAddAtomA(text.c_str());
        ASSERT_NE(0, gone);
        GlobalDeleteAtom(gone);
        strcpy(name, "previous");
        int length = readAtomName(gone, name);
        if (length != 0 && atomExists(gone)) continue;
        read = true;
        EXPECT_EQ(0, length);
        EXPECT_STREQ("", name);
    }
    EXPECT_TRUE(read) << "every deleted atom's value was taken at once";
}

TEST(Atoms, NoticeAtomsStayForTheViewer) {
    ATOM atom = noticeAtom("http://x/dir/w.kvw");
    ASSERT_NE(0, atom);
    EXPECT_TRUE(atomExists(atom));
    GlobalDeleteAtom(atom); // the viewer's part
}

TEST(Atoms, NoticesGoOnlyToAWindowAndTakeTheirAtomBackWhenNotPosted) {
    HWND gone = goneWindow();
    struct NoticeCase {
        const char* name;
        HWND window;
    };
    const NoticeCase cases[] = {
        {"no window", nullptr},
        {"a window that is gone", gone},
        {"a handle that names no window", reinterpret_cast<HWND>(static_cast<INT_PTR>(0x0BAD0004))},
    };
    const std::string nobodyTakes = processText("tavolin-notice-nobody-takes");
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Window handles are shared by every process of the session: another
        // program may have been given the gone window's handle meanwhile.
        if (c.window && IsWindow(c.window)) continue;
        ATOM atom = noticeAtom(nobodyTakes.c_str());
        ASSERT_NE(0, atom);
        EXPECT_FALSE(postNotice(c.window, VWM_WORLD_URL, 0, atom, atom));
        // By name: other programs of the session may be given the freed number at once.
        EXPECT_EQ(0, GlobalFindAtomA(nobodyTakes.c_str()))
            << "nobody would ever delete the notice's atom";
        MSG msg;
        EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
            << "a message of this thread, number " << msg.message;
    }
    HWND viewer = CreateWindowExA(0, "STATIC", "viewer", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ATOM atom = noticeAtom("tavolin-notice-taken");
    EXPECT_TRUE(postNotice(viewer, VWM_WORLD_URL, 0, atom, atom));
    EXPECT_TRUE(atomExists(atom)) << "a posted notice's atom is the viewer's";
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, viewer, VWM_WORLD_URL, VWM_WORLD_URL, PM_REMOVE));
    EXPECT_EQ(static_cast<LPARAM>(atom), msg.lParam);
    GlobalDeleteAtom(atom); // the viewer's part
    DestroyWindow(viewer);
}

TEST(Records, ShortRecordsAreNotRead) {
    ViewpointMovedRecord moved = {1, 2, 3, 0.5f, 1.5f, 2.5f};
    for (DWORD size : {0u, 4u, 23u}) {
        ViewpointMovedRecord read = {};
        COPYDATASTRUCT data = copyData(CD_VIEWPOINT_MOVED, &moved, size);
        EXPECT_FALSE(readRecord(&data, read)) << size;
        EXPECT_EQ(0, read.first) << "nothing copied from a record of " << size << " bytes";
    }
    COPYDATASTRUCT exact = copyData(CD_VIEWPOINT_MOVED, &moved, 24);
    ViewpointMovedRecord read = {};
    ASSERT_TRUE(readRecord(&exact, read));
    EXPECT_EQ(3, read.third);
    EXPECT_FLOAT_EQ(2.5f, read.sixth);
    COPYDATASTRUCT noData = copyData(CD_VIEWPOINT_MOVED, nullptr, 24);
    EXPECT_FALSE(readRecord(&noData, read));
    EXPECT_FALSE(readRecord(static_cast<COPYDATASTRUCT*>(nullptr), read));
}

TEST(Records, LinkRecordCases) {
    struct LinkCase {
        const char* name;
        std::string bytes; // the record as sent, its length is cbData
        std::string url;
        std::string target;
    };
    const std::string longUrl(2084, 'u'), longestUrl(2083, 'v'), longTarget(260, 't');
    const LinkCase cases[] = {
        {"url and target", std::string("next.kvw\0_top\0", 14), "next.kvw", "_top"},
        {"empty target", std::string("/a.kvw\0\0", 8), "/a.kvw", ""},
        {"too long a URL still gives a short target", longUrl + std::string("\0_blank\0", 8), "", "_blank"},
        {"the longest URL that fits", longestUrl + std::string("\0f\0", 3), longestUrl, "f"},
        {"too long a target", std::string("x\0", 2) + longTarget + std::string("\0", 1), "x", ""},
        {"no terminator for the URL", "next.kvw", "", ""},
        {"no terminator for the target", std::string("next.kvw\0_top", 13), "next.kvw", ""},
        {"URL ends exactly at cbData", std::string("next.kvw\0", 9), "next.kvw", ""},
        {"empty record", "", "", ""},
    };
    static char url[LINK_URL_SIZE], target[LINK_TARGET_SIZE];
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        memset(url, 'z', sizeof url);
        memset(target, 'z', sizeof target);
        COPYDATASTRUCT data = copyData(CD_LINK_URL, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        readLinkRecord(&data, url, target);
        EXPECT_EQ(c.url, std::string(url));
        EXPECT_EQ(c.target, std::string(target));
        EXPECT_EQ('\0', url[LINK_URL_SIZE - 1]) << "the buffer is cleared to zeros";
        EXPECT_EQ('\0', target[LINK_TARGET_SIZE - 1]);
    }
}
