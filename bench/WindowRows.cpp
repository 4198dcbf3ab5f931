// The rows measured on the plug-in window itself, in this thread: a message
// that walks the whole dispatch table, against the same message to a plain
// window; and the status picture, against one FillRect of the same area.
#include "Benchmarks.h"
#include "instance/PluginInstance.h"

namespace {

// A WM_COPYDATA kind that no handler takes: the table is walked to its last
// route, whose handler answers 0 for it.
const ULONG_PTR UNKNOWN_COPYDATA_KIND = 0x7fff;

double sendRound(HWND window, long count, COPYDATASTRUCT& data) {
    double start = nowSeconds();
    for (long i = 0; i < count; ++i)
        SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return nowSeconds() - start;
}

double paintRound(PluginInstance& instance, int count) {
    double start = nowSeconds();
    for (int i = 0; i < count; ++i)
        instance.paintStatus();
    return nowSeconds() - start;
}

// As paintStatus reaches the window: its device context, then one fill of
// the client area.
double fillRound(HWND window, int count) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    double start = nowSeconds();
    for (int i = 0; i < count; ++i) {
        HDC dc = GetDC(window);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, black);
        ReleaseDC(window, dc);
    }
    return nowSeconds() - start;
}

} // namespace

Pairs benchDispatch(const BenchConfig& config, std::string& error) {
    BrowserWindow browser;
    BenchEmbed embed(browser);
    PlainWindow plain;
    if (!embed.live() || !plain.window) {
        error = "no embed or plain window";
        return Pairs();
    }
    PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
    HWND hooked = browser.child.window;
    if (GetWindowLongPtrA(hooked, GWLP_WNDPROC) != instance.thunkAddress()) {
        error = "the plug-in window is not hooked";
        return Pairs();
    }
    COPYDATASTRUCT data = {UNKNOWN_COPYDATA_KIND, 0, nullptr};
    Pairs pairs;
    int rounds = 2 * config.repetitions + 1;
    for (int round = 0; round < rounds; ++round) {
        double plugin, baseline;
        if (round % 2 == 0) {
            plugin = sendRound(hooked, config.dispatchMessages, data);
            baseline = sendRound(plain.window, config.dispatchMessages, data);
        } else {
            baseline = sendRound(plain.window, config.dispatchMessages, data);
            plugin = sendRound(hooked, config.dispatchMessages, data);
        }
        pairs.add(plugin, baseline);
    }
    return pairs;
}

Pairs benchPaint(const BenchConfig& config, int width, int height, int count, std::string& error) {
    BrowserWindow browser(width, height);
    BenchEmbed embed(browser);
    if (!embed.live()) {
        error = "no embed";
        return Pairs();
    }
    PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
    HWND window = browser.child.window;
    Pairs pairs;
    int rounds = 2 * config.repetitions + 1;
    for (int round = 0; round < rounds; ++round) {
        double plugin, baseline;
        if (round % 2 == 0) {
            plugin = paintRound(instance, count);
            baseline = fillRound(window, count);
        } else {
            baseline = fillRound(window, count);
            plugin = paintRound(instance, count);
        }
        pairs.add(plugin, baseline);
    }
    return pairs;
}
