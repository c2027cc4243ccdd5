#pragma once

#include <string>

namespace qv {

// The seventeen option boxes of the main window: indexes 0 to 15 are the length
// boxes captioned "5" to "20", index 16 the name option. The window implements
// this; the extraction run and the start-up restore use it headless.
class OptionBoxes {
public:
    static constexpr int kCount = 17;
    static constexpr int kNameOption = 16;

    // Box states as stored: 0 unticked, 1 ticked, 2 greyed (only ever restored).
    enum State { Unticked = 0, Ticked = 1, Greyed = 2 };

    virtual ~OptionBoxes() = default;

    // True only for the ticked state; a greyed box does not count.
    virtual bool ticked(int index) const = 0;
    virtual int state(int index) const = 0;
    // The caption as shown; for a length box it is the only place the length is
    // held, so the extraction run reads the length from here.
    virtual std::string caption(int index) const = 0;

    // Sets a box as a click would: when the state changes, the change is stored
    // at once and a store failure throws Failure. A state other than 0, 1 or 2,
    // or an index out of range, throws Failure and changes nothing.
    virtual void setState(int index, int state) = 0;
};

// The settings key that holds the state of box `index`: "Phone Length<index>".
inline std::string phoneLengthKey(int index)
{
    return "Phone Length" + std::to_string(index);
}

} // namespace qv
