// The further files and streamed data a world names: fetched whole, or read
// piecewise through the plug-in. Neither is ever held whole in memory: of a
// fetched file the viewer reads its first line and its size, of a read it
// keeps its first bytes and counts the rest.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Viewer.h"
#include "viewer/Atoms.h"
#include "viewer/Sections.h"

namespace {

// Whether the URL names its scheme ("http:", "file:" ...), and so is absolute.
bool hasScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

// The first line of a file (at most limit bytes of it) and its size, read
// without taking the file whole.
bool firstLineAndSize(const std::string& path, size_t limit, std::string& line, uint64_t& size) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<char> buffer(limit);
    size_t got = fread(buffer.data(), 1, limit, file);
    line.assign(buffer.data(), got);
    line = line.substr(0, line.find('\n'));
    bool measured = _fseeki64(file, 0, SEEK_END) == 0;
    long long end = measured ? _ftelli64(file) : -1;
    fclose(file);
    if (end < 0) return false;
    size = static_cast<uint64_t>(end);
    return true;
}

// A size as a long property: sizes past 2 GiB read as the largest value.
int32_t sizeProperty(uint64_t size) {
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

} // namespace

// A URL the world names, made absolute against the world's base URL: the
// browser would take a relative name against the page, which need not lie
// in the world's folder. A name starting with / or \ is relative to the
// world's folder as well, as links are.
std::string Viewer::absoluteUrl(const std::string& url) const {
    if (hasScheme(url) || baseUrl.empty()) return url;
    std::string name = url;
    while (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        name.erase(0, 1);
    std::string base = baseUrl;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + name;
}

Fetch* Viewer::fetch(int32_t requestId) {
    for (Fetch& f : fetches)
        if (f.requestId == requestId) return &f;
    return nullptr;
}

Read* Viewer::read(int32_t readId) {
    for (Read& r : reads)
        if (r.readId == readId) return &r;
    return nullptr;
}

void Viewer::startDownloads() {
    // Once only, even when somebody sends the viewer's own message again.
    if (downloadsStarted) return;
    downloadsStarted = true;
    sendStatus(loadedStatus);
    // Every list entry exists before the first request goes out; the
    // requests then address them by number only.
    for (const std::string& url : world.fetches) {
        Fetch f;
        f.url = absoluteUrl(url);
        f.requestId = static_cast<int32_t>(fetches.size()) + 1;
        fetches.push_back(f);
    }
    for (size_t i = 0; i < fetches.size(); ++i) {
        int32_t requestId = static_cast<int32_t>(i) + 1;
        std::string url = fetches[i].url;
        RequestAtoms atoms(url.c_str());
        if (!atoms[0]) {
            // A URL too long for an atom cannot be asked for.
            fetch(requestId)->settled = true;
            world.strings[PropertyName("fetch", std::to_string(requestId))] = "failed";
            continue;
        }
        LRESULT fetchId = ask(PWM_FETCH_FILE, atoms[0], requestId, 0);
        if (Fetch* f = fetch(requestId)) f->fetchId = static_cast<int32_t>(fetchId);
    }
    for (const std::string& url : world.reads) {
        std::string absolute = absoluteUrl(url);
        RequestAtoms atoms(absolute.c_str(), "binary");
        LRESULT readId = atoms[0] ? ask(PWM_URL_READ_OPEN, atoms[0], atoms[1], 0) : 0;
        // A read the plug-in did not open, or gave an id already in use, is
        // not pulled.
        if (readId <= 0 || read(static_cast<int32_t>(readId))) continue;
        Read r;
        r.url = absolute;
        r.readId = static_cast<int32_t>(readId);
        reads.push_back(r);
    }
    if (!reads.empty()) SetTimer(control, READ_TIMER, 50, nullptr);
}

void Viewer::pullReads() {
    std::vector<int32_t> pending;
    for (const Read& r : reads)
        if (!r.done) pending.push_back(r.readId);
    for (int32_t readId : pending)
        pullRead(readId);
    for (const Read& r : reads)
        if (!r.done) return;
    KillTimer(control, READ_TIMER);
}

void Viewer::pullRead(int32_t readId) {
    // The first byte one at a time: 0 to 255 is a byte, -2 means none yet,
    // and anything else ends the read.
    Read* r = read(readId);
    if (r && r->size == 0) {
        LRESULT first = ask(PWM_URL_READ_BYTE, 0, readId, -2);
        if (!(r = read(readId))) return;
        if (first >= 0 && first <= 255) {
            r->head += static_cast<char>(first);
            r->size = 1;
        } else if (first != -2) {
            r->done = true;
        }
    }
    // Then blocks through the shared section, held open across each request.
    SectionView section(UrlReadSectionName(static_cast<uint32_t>(readId)).text, READ_BLOCK_BYTES);
    char numbers[64];
    snprintf(numbers, sizeof numbers, "1 %lu %ld", static_cast<unsigned long>(READ_BLOCK_BYTES),
             static_cast<long>(readId));
    // A read that never ends must not keep the viewer from its other work:
    // it pulls for a while, then waits for the next tick.
    const DWORD began = GetTickCount();
    while (section.start() && r && !r->done && GetTickCount() - began < READ_SLICE_MS) {
        RequestAtoms atoms(numbers);
        LRESULT copied = ask(PWM_URL_READ_BLOCK, 0, atoms[0], -1);
        if (!(r = read(readId))) return;
        if (copied < 0) break; // nothing new yet
        if (copied == 0) {
            r->done = true;
            break;
        }
        // An answer larger than the block is not believed past the view.
        size_t taken =
            static_cast<size_t>(copied) < section.bytes() ? static_cast<size_t>(copied) : section.bytes();
        if (r->head.size() < READ_HEAD_BYTES)
            r->head.append(static_cast<const char*>(section.start()),
                           std::min(taken, READ_HEAD_BYTES - r->head.size()));
        r->size += taken;
    }
    if (!r || !r->done) return;
    std::string id = std::to_string(readId);
    world.longs[PropertyName("read", id)] = sizeProperty(r->size);
    world.strings[PropertyName("read", id)] = r->head;
    ask(PWM_URL_READ_CLOSE, 0, readId, 0);
}

void Viewer::fetchDone(ATOM pathAtom, int32_t requestId, bool failed) {
    std::string path = atomText(pathAtom);
    if (pathAtom) GlobalDeleteAtom(pathAtom); // the notice's atom is the viewer's to delete
    Fetch* f = fetch(requestId);
    // A notice for no fetch of ours, or for one already settled, changes nothing.
    if (!f || f->settled) return;
    f->settled = true;
    std::string key = std::to_string(requestId), line;
    uint64_t size = 0;
    if (failed || !firstLineAndSize(path, READ_HEAD_BYTES, line, size)) {
        world.strings[PropertyName("fetch", key)] = "failed";
    } else {
        world.strings[PropertyName("fetch", key)] = line;
        world.longs[PropertyName("fetch", key)] = sizeProperty(size);
    }
    // Done with the file: the plug-in may delete it.
    ask(PWM_CANCEL_FETCH, 0, f->fetchId, 0);
}
