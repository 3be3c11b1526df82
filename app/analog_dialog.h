#pragma once
#include <QDialog>
#include <QTimer>
#include <cstdint>

struct InputState;
class QCheckBox;
class QComboBox;
class QLabel;

// Picks a joystick axis for an analog port and records its range while the user moves it.
// Works on one analog code: the one handed in, and the one Code() hands back after OK.
// Only OK closes it: Escape and close requests are ignored, so the code handed back is
// always the one the dialog shows.
class AnalogDialog : public QDialog {
public:
    AnalogDialog(InputState* state, uint32_t code, QWidget* parent);

    uint32_t Code() const { return code; }
    uint32_t Min() const { return min; }
    uint32_t Max() const { return max; }
    QComboBox* Devices() const { return devices; }
    QComboBox* Axes() const { return axes; }
    QCheckBox* Invert() const { return invert; }
    QLabel* MinText() const { return minText; }
    QLabel* ValueText() const { return valueText; }
    QLabel* MaxText() const { return maxText; }
    bool Ticking() const { return timer.isActive(); }

    // The 100 ms tick: poll, widen the calibration range to the value read, show all three.
    void Tick();
    // Forgets the range; the display follows at the next tick.
    void Reset();
    // Builds the code from the selection and the range and closes. Without a device or an
    // axis selected there is nothing to name, so the code handed in is kept.
    void Ok();

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void FillAxes(int slot);
    int SelectedSlot() const;
    int SelectedAxis() const;

    InputState* state;
    uint32_t code;
    uint32_t min = 0;
    uint32_t max = 0;
    QComboBox* devices;
    QComboBox* axes;
    QCheckBox* invert;
    QLabel* minText;
    QLabel* valueText;
    QLabel* maxText;
    QTimer timer;
};
