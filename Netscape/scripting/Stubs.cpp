// The stub forms, made by one adapter from each native's C signature: the
// argument unpacking and the result packing are written once, here.
#include "Stubs.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Natives.h"

namespace {

static_assert(sizeof(jref) == sizeof(int32) && sizeof(float) == sizeof(int32), "one argument per slot");

// An argument as the native takes it, from its slot. A short or boolean
// travels in the low bits of a jint; the native reads only those.
template <typename Argument> Argument fromSlot(int32 slot);
template <> jint fromSlot<jint>(int32 slot) {
    return slot;
}
template <> float fromSlot<float>(int32 slot) {
    float value;
    memcpy(&value, &slot, sizeof value);
    return value;
}
template <> jref fromSlot<jref>(int32 slot) {
    return reinterpret_cast<jref>(static_cast<intptr_t>(slot));
}

// A native's result as slot 0 holds it.
int32 toSlot(jint result) {
    return result;
}
int32 toSlot(int16 result) {
    return static_cast<int32>(result);
}
int32 toSlot(NPBool result) {
    return result ? 1 : 0;
}
int32 toSlot(float result) {
    int32 bits;
    memcpy(&bits, &result, sizeof bits);
    return bits;
}
int32 toSlot(jref result) {
    return static_cast<int32>(reinterpret_cast<intptr_t>(result));
}

// Unpacks the argument block for a native of that C signature, calls it and
// packs its result.
template <typename Native> struct StubAdapter;

template <typename Result, typename... Arguments>
struct StubAdapter<Result (*)(JRIEnv*, jref, Arguments...)> {
    typedef Result (*Native)(JRIEnv*, jref, Arguments...);

    static int32* run(Native native, int32* slots, JRIEnv* env) {
        return call(native, slots, env, std::index_sequence_for<Arguments...>());
    }

    template <size_t... Index>
    static int32* call(Native native, int32* slots, JRIEnv* env, std::index_sequence<Index...>) {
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

template <typename Native> int32* runStub(Native native, int32* slots, JRIEnv* env) {
    return StubAdapter<Native>::run(native, slots, env);
}

} // namespace

#define TAVOLIN_DEFINE_STUB(name, signature)                                                                 \
    int32* Java_brindlemar_tavolin_TavolinPlugin_##name##_stub(int32* arguments, JRIEnv* env) {              \
        return runStub(&native_brindlemar_tavolin_TavolinPlugin_##name, arguments, env);                     \
    }

extern "C" {
TAVOLIN_NATIVES(TAVOLIN_DEFINE_STUB)
}
