// Anything that can pump messages or run script (a message box, a send to
// another window, a call into the script, a window's former procedure) can
// destroy the object that started it: the browser may end the embed from
// inside, and a new object may then be given the same address. Code holds an
// InstanceGuard across such a call and afterwards reaches the object only
// through the guard. The object's destructor tells every guard still
// watching it, so no address is ever compared and a reused one cannot pass.
#pragma once

class GuardLink;

// Base of an object that guards may watch.
class Guarded {
  public:
    Guarded() = default;
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

  protected:
    // Clears every guard that still watches the object.
    ~Guarded();

  private:
    friend class GuardLink;
    GuardLink* guards = nullptr;
};

// The untyped part of a guard: one link in its object's list of guards.
class GuardLink {
  public:
    GuardLink(const GuardLink&) = delete;
    GuardLink& operator=(const GuardLink&) = delete;

  protected:
    explicit GuardLink(Guarded* object);
    ~GuardLink();
    bool watching() const { return watched != nullptr; }

  private:
    friend class Guarded;
    Guarded* watched;
    GuardLink* next = nullptr;
};

template <class T> class InstanceGuard : private GuardLink {
  public:
    explicit InstanceGuard(T* object) : GuardLink(object), object(object) {}

    // The object while it lives, null once it has been destroyed.
    T* get() const { return watching() ? object : nullptr; }
    explicit operator bool() const { return watching(); }

  private:
    T* object;
};
