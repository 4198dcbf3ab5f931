// The script-call row: scripting methods called through their stub forms, as
// a browser's Java runtime calls them, against the reference viewer, beside
// bare round trips to the same viewer window.
#include <string>

#include "Benchmarks.h"
#include "JriEnvironment.h"
#include "instance/PluginInstance.h"
#include "scripting/ClassGlue.h"
#include "scripting/Stubs.h"

namespace {

const char WORLD[] = "KVW 1\nentity 1 box box 0 0 5 1 1 1 #c03020\ncounter 1 42\n";

// One pair of a row: count calls a side in alternating batches, the
// plug-in's batch first in even rounds and the baseline's in odd ones; the
// warm-up round (-1) is not kept.
template <typename Plugin, typename Baseline>
void addPair(Pairs& pairs, int round, long count, Plugin plugin, Baseline baseline) {
    PairSeconds seconds = interleavedSeconds(count, SCRIPT_CALL_BATCH, round % 2 == 0, plugin, baseline);
    if (round >= 0) pairs.add(seconds.plugin, seconds.baseline);
}

} // namespace

bool benchScriptCalls(const BenchConfig& config, long count, ScriptCallPairs& pairs, std::string& error) {
    installReferencePrograms();
    JriEnvironment jri;
    use_netscape_plugin_Plugin(jri.env()); // the natives find their embed through getPeer
    BrowserWindow browser;
    bool measured = false;
    {
        BenchEmbed embed(browser);
        if (!embed.live()) {
            error = "no embed";
        } else {
            std::vector<char> world(WORLD, WORLD + sizeof WORLD - 1);
            NPStream stream;
            feedStream(&embed.npp, stream, "http://bench/w.kvw", nullptr, world, world.size(), world.size());
            PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
            double deadline = nowSeconds() + 20;
            while (instance.state != STATE_RUNNING && nowSeconds() < deadline) {
                pumpMessages();
                Sleep(5);
            }
            if (instance.state != STATE_RUNNING) {
                error = "the reference viewer did not report ready";
            } else {
                HWND viewer = instance.viewerWindow;
                JRISlot object = reinterpret_cast<JRISlot>(jri.newPluginObject(&embed.npp));
                JRISlot first = reinterpret_cast<JRISlot>(jri.newString("bench"));
                JRISlot second = reinterpret_cast<JRISlot>(jri.newString("value"));
                JRISlot third = reinterpret_cast<JRISlot>(jri.newString("a text of some length"));
                auto getCounter = [&] {
                    JRISlot block[2] = {object, 1};
                    Java_brindlemar_tavolin_TavolinPlugin_GetCounter_stub(block, jri.env());
                };
                auto setString = [&] {
                    JRISlot block[4] = {object, first, second, third};
                    Java_brindlemar_tavolin_TavolinPlugin_SetStringProperty_stub(block, jri.env());
                };
                auto bare = [&] { SendMessageA(viewer, WM_NULL, 0, 0); };
                // Twice the pairs asked for, and one more: the two rows take turns.
                int rounds = 2 * config.repetitions + 1;
                for (int r = -1; r < rounds; ++r) {
                    jri.forgetCalls(); // the double's record of calls must not grow across rounds
                    addPair(pairs.getCounter, r, count, getCounter, bare);
                    jri.forgetCalls();
                    addPair(pairs.setStringProperty, r, count, setString, bare);
                }
                measured = jri.faults.empty();
                if (!measured) error = "JRI fault: " + jri.faults.front();
            }
        }
    }
    unuse_netscape_plugin_Plugin(jri.env());
    return measured;
}
