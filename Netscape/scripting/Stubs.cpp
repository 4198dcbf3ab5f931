// The stub forms, made by one adapter from each native's C signature: the
// argument unpacking and the result packing are written once, here.
#include "Stubs.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Natives.h"

namespace {

static_assert(sizeof(jref) == sizeof(JRISlot) && sizeof(float) <= sizeof(JRISlot), "one argument per slot");

// An argument as the native takes it, from its slot. An int, short, boolean
// or float travels in the low 32 bits of its slot; the native reads only
// those.
template <typename Argument> Argument fromSlot(JRISlot slot);
template <> jint fromSlot<jint>(JRISlot slot) {
    return static_cast<jint>(slot);
}
template <> float fromSlot<float>(JRISlot slot) {
    int32 bits = static_cast<int32>(slot);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
template <> jref fromSlot<jref>(JRISlot slot) {
    return reinterpret_cast<jref>(slot);
}

// A native's result as slot 0 holds it.
JRISlot toSlot(jint result) {
    return result;
}
JRISlot toSlot(int16 result) {
    return static_cast<JRISlot>(result);
}
JRISlot toSlot(NPBool result) {
    return result ? 1 : 0;
}
JRISlot toSlot(float result) {
    uint32 bits;
    memcpy(&bits, &result, sizeof bits);
    return static_cast<JRISlot>(bits);
}
JRISlot toSlot(jref result) {
    return reinterpret_cast<JRISlot>(result);
}

// Unpacks the argument block for a native of that C signature, calls it and
// packs its result.
template <typename Native> struct StubAdapter;

template <typename Result, typename... Arguments>
struct StubAdapter<Result (*)(JRIEnv*, jref, Arguments...)> {
    typedef Result (*Native)(JRIEnv*, jref, Arguments...);

    static JRISlot* run(Native native, JRISlot* slots, JRIEnv* env) {
        return call(native, slots, env, std::index_sequence_for<Arguments...>());
    }

    template <size_t... Index>
    static JRISlot* call(Native native, JRISlot* slots, JRIEnv* env, std::index_sequence<Index...>) {
        jref self = fromSlot<jref>(slots[0]);
        if constexpr (std::is_void<Result>::value) {
            native(env, self, fromSlot<Arguments>(slots[Index + 1])...);
            return slots;
        } else {
            slots[0] = toSlot(native(env, self, fromSlot<Arguments>(slots[Index + 1])...));
            return slots + 1;
        }
    }
};

template <typename Native> JRISlot* runStub(Native native, JRISlot* slots, JRIEnv* env) {
    return StubAdapter<Native>::run(native, slots, env);
}

} // namespace

#define TAVOLIN_DEFINE_STUB(name, signature)                                                                 \
    JRISlot* Java_brindlemar_tavolin_TavolinPlugin_##name##_stub(JRISlot* arguments, JRIEnv* env) {          \
        return runStub(&native_brindlemar_tavolin_TavolinPlugin_##name, arguments, env);                     \
    }

extern "C" {
TAVOLIN_NATIVES(TAVOLIN_DEFINE_STUB)
}
