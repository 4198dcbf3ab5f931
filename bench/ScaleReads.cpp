// The scale row: block reads from an instance that holds many open reads
// against block reads from an instance that holds one. The reading side runs
// in this thread, as a viewer would from its own process: it opens each read
// with PWM_URL_READ_OPEN, creates the read's section "URLRead:<id>" and asks
// for blocks with PWM_URL_READ_BLOCK. This side also plays the browser and
// streams every read the plug-in requests to its end at once.
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>

#include "Benchmarks.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

const char SCALE_URL[] = "http://bench.invalid/scale.dat";
// The size of every read besides the measured one.
const unsigned long FILLER_BYTES = 1 * KIB;

struct Request {
    std::string url;
    void* notifyData;
    NPStream stream;
};

// One embed and the reads opened on it, each streamed whole when opened.
class ReadingEmbed {
  public:
    ReadingEmbed() : embed(browser) { embed.openWorld(BENCH_ORIGIN "/scale.kvw"); }
    ~ReadingEmbed() {
        for (long id : ids)
            SendMessageA(browser.child.window, PWM_URL_READ_CLOSE, 0, id);
    }

    // Opens a read and streams size bytes into it; its id, or 0.
    long open(const std::vector<char>& bytes, unsigned long size, unsigned long block) {
        std::list<Request> requests;
        BrowserHost* host = BrowserHost::current();
        host->onCall = [&](const BrowserCall& call) {
            if (call.name == "geturlnotify")
                requests.push_back(Request{call.url, call.notifyData, NPStream()});
        };
        ATOM url = GlobalAddAtomA(SCALE_URL);
        long id = static_cast<long>(SendMessageA(browser.child.window, PWM_URL_READ_OPEN, url, 0));
        GlobalDeleteAtom(url);
        host->onCall = nullptr;
        host->forgetCalls();
        if (id <= 0 || requests.size() != 1) return 0;
        Request& request = requests.front();
        if (!feedStream(&embed.npp, request.stream, request.url.c_str(), request.notifyData, bytes, size,
                        block))
            return 0;
        ids.push_back(id);
        return id;
    }

    BrowserWindow browser;
    BenchEmbed embed;
    std::vector<long> ids;
};

// The reader's section of a read and the request text "size 1 id".
class BlockReader {
  public:
    BlockReader(HWND window, long id, unsigned long block) : window(window) {
        section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, block,
                                     UrlReadSectionName(static_cast<uint32_t>(id)).text);
        if (section) view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, block);
        char numbers[64];
        snprintf(numbers, sizeof numbers, "%lu 1 %ld", block, id);
        request = GlobalAddAtomA(numbers);
    }
    ~BlockReader() {
        if (request) GlobalDeleteAtom(request);
        if (view) UnmapViewOfFile(view);
        if (section) CloseHandle(section);
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    bool ready() const { return view && request; }

    // Seconds for reading bytes in blocks; -1 when fewer arrived or a
    // block was not the read's bytes in order (checked outside the timing).
    double read(unsigned long bytes) {
        unsigned long total = 0;
        double seconds = 0;
        while (total < bytes) {
            double got = readBlock();
            if (got < 0) return -1;
            seconds += got;
            total = offset;
        }
        return seconds;
    }

    // Seconds for one block request; -1 when it brought nothing or not the
    // read's next bytes.
    double readBlock() {
        double start = nowSeconds();
        LRESULT got = SendMessageA(window, PWM_URL_READ_BLOCK, 0, request);
        double seconds = nowSeconds() - start;
        if (got <= 0) return -1;
        const char* bytes = static_cast<const char*>(view);
        for (LRESULT i = 0; i < got; ++i)
            if (bytes[i] != static_cast<char>('A' + (offset + i) % 23)) return -1;
        offset += static_cast<unsigned long>(got);
        return seconds;
    }

  private:
    HWND window;
    HANDLE section = nullptr;
    void* view = nullptr;
    ATOM request = 0;
    unsigned long offset = 0; // bytes of the read served so far
};

} // namespace

Pairs benchScale(const BenchConfig& config, const std::vector<char>& bytes, int openReads,
                 std::string& error) {
    unsigned long measured = config.scaleSegment * static_cast<unsigned long>(config.scaleSegments);
    if (bytes.size() < measured) {
        error = "too few bytes for the scale reads";
        return Pairs();
    }
    ReadingEmbed many, one;
    if (!many.embed.live() || !one.embed.live()) {
        error = "no embed";
        return Pairs();
    }
    // The measured read is opened first, so that it lies last in the
    // instance's list of reads, behind every other.
    long manyId = many.open(bytes, measured, config.readBlock);
    for (int i = 1; i < openReads && manyId; ++i)
        if (!many.open(bytes, FILLER_BYTES, FILLER_BYTES)) {
            error = "read " + std::to_string(i + 1) + " could not be opened";
            return Pairs();
        }
    long oneId = one.open(bytes, measured, config.readBlock);
    if (!manyId || !oneId) {
        error = "the measured reads could not be opened";
        return Pairs();
    }
    BlockReader manyReader(many.browser.child.window, manyId, config.readBlock);
    BlockReader oneReader(one.browser.child.window, oneId, config.readBlock);
    if (!manyReader.ready() || !oneReader.ready()) {
        error = "no section or atom for the reads";
        return Pairs();
    }
    Pairs pairs;
    for (int segment = 0; segment < config.scaleSegments; ++segment) {
        double plugin, baseline;
        if (segment % 2 == 0) {
            plugin = manyReader.read(config.scaleSegment);
            baseline = oneReader.read(config.scaleSegment);
        } else {
            baseline = oneReader.read(config.scaleSegment);
            plugin = manyReader.read(config.scaleSegment);
        }
        if (plugin < 0 || baseline < 0) {
            error = "a read delivered fewer bytes than streamed";
            return Pairs();
        }
        pairs.add(plugin, baseline);
    }
    return pairs;
}

bool benchConcurrentReadsCurve(const BenchConfig& config, const std::vector<char>& bytes,
                               std::string& error) {
    FILE* out = fopen(config.readsCurvePath.c_str(), "w");
    if (!out) {
        error = "cannot write " + config.readsCurvePath;
        return false;
    }
    fprintf(out, "# reads us_per_block_median us_per_block_min\n");
    const unsigned long perRead = 16 * config.readBlock;
    bool ok = bytes.size() >= perRead;
    for (int reads = 1; ok && reads <= 64; reads *= 2) {
        fprintf(stderr, "  concurrent reads curve point %d ...\n", reads);
        ReadingEmbed embed;
        std::vector<std::unique_ptr<BlockReader>> readers;
        for (int i = 0; ok && i < reads; ++i) {
            long id = embed.open(bytes, perRead, config.readBlock);
            if (id) readers.emplace_back(new BlockReader(embed.browser.child.window, id, config.readBlock));
            ok = id && readers.back()->ready();
        }
        // One block of each read in turn, until every read is served whole.
        std::vector<double> times;
        for (unsigned long block = 0; ok && block < perRead / config.readBlock; ++block)
            for (auto& reader : readers) {
                double seconds = reader->readBlock();
                ok = seconds >= 0;
                if (!ok) break;
                times.push_back(seconds);
            }
        if (!ok) {
            error = "concurrent reads: a read could not be opened or served its bytes";
            break;
        }
        fprintf(out, "%d %.2f %.2f\n", reads, median(times) * 1e6, minimum(times) * 1e6);
        fflush(out);
    }
    fclose(out);
    return ok;
}
