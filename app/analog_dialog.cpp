/*
 * Lets the user pick a joystick and axis for one analog code and widens a calibration range while
 * the axis is moved. The constructor unpacks the code handed in into the controls and the range,
 * then starts a timer. Each tick polls the input and stretches the range, which persists between
 * ticks until Reset. Ok packs selection, invert mark and range into a new code.
 */
#include "app/analog_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "host/input/input_devices.h"
#include "host/input/joystick_subsystem.h"
#include "session/input_state.h"

AnalogDialog::AnalogDialog(InputState* input, uint32_t analogCode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), state(input), code(analogCode) {
    devices = new QComboBox(this);
    axes = new QComboBox(this);
    invert = new QCheckBox("Invert", this);
    minText = new QLabel(this);
    valueText = new QLabel("0", this);
    maxText = new QLabel(this);
    auto* reset = new QPushButton("Reset", this);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    // Otherwise Reset would become the default button while it has the focus, and Enter would
    // press it instead of OK.
    reset->setAutoDefault(false);

    // Slots are filled from 0 without gaps, so a device's list position is its slot.
    for (int slot = 0; slot < 4 && devices->count() < 4; ++slot) {
        const char* name = JoystickProductName(state, slot);
        if (name) devices->addItem(QString::fromUtf8(name), slot);
    }
    const AnalogCode given{code};
    // The code counts joysticks from 1, the slots from 0: joystick 2 is slot 1. A joystick of 0
    // gives -1, and one beyond the list is turned into -1 too, so no device is selected.
    const int wanted = given.Joystick() - 1;
    devices->setCurrentIndex(wanted < devices->count() ? wanted : -1);
    FillAxes(SelectedSlot());
    min = given.Minimum();
    max = given.Maximum();
    minText->setText(QString::number(min));
    maxText->setText(QString::number(max));
    // An axis the device lacks is not found, which gives -1 and leaves none selected.
    axes->setCurrentIndex(axes->findData(given.Axis()));
    invert->setChecked(given.Inverted());

    // Connected only now: the filling above is not a user's choice.
    connect(devices, &QComboBox::currentIndexChanged, this, [this] { FillAxes(SelectedSlot()); });
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(&timer, &QTimer::timeout, this, [this] { Tick(); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Analog Device:", this), 0, 0);
    grid->addWidget(devices, 0, 1);
    grid->addWidget(new QLabel("Axis:", this), 1, 0);
    grid->addWidget(axes, 1, 1);
    grid->addWidget(invert, 2, 1);
    auto* calibration = new QHBoxLayout;
    calibration->addWidget(new QLabel("Min", this));
    calibration->addWidget(minText);
    calibration->addWidget(new QLabel("Val", this));
    calibration->addWidget(valueText);
    calibration->addWidget(new QLabel("Max", this));
    calibration->addWidget(maxText);
    calibration->addWidget(reset);
    grid->addWidget(new QLabel("Calibration:", this), 3, 0);
    grid->addLayout(calibration, 3, 1);
    grid->addWidget(ok, 4, 0, 1, 2, Qt::AlignHCenter);
    for (QLabel* value : {minText, valueText, maxText}) value->setMinimumWidth(40);
    resize(360, 170);

    timer.start(100);
}

// Unnamed axes are skipped, so a list position may differ from the axis number; the number is kept
// as the item's data for SelectedAxis.
void AnalogDialog::FillAxes(int slot) {
    axes->clear();
    for (int axis = 0; axis <= 5; ++axis) {
        const char* name = AxisName(state, slot, axis);
        if (name) axes->addItem(QString::fromUtf8(name), axis);
    }
    // A combo box selects the first item added to it; this undoes that, so an axis has to be
    // chosen again after a change of device.
    axes->setCurrentIndex(-1);
}

int AnalogDialog::SelectedSlot() const {
    const int index = devices->currentIndex();
    return index < 0 ? -1 : devices->itemData(index).toInt();
}

int AnalogDialog::SelectedAxis() const {
    const int index = axes->currentIndex();
    return index < 0 ? -1 : axes->itemData(index).toInt();
}

void AnalogDialog::Tick() {
    if (!state) return;
    PollInput(state);
    // Nothing selected reads as 0, as an absent axis does.
    const uint32_t v = AxisValue(state, SelectedSlot(), SelectedAxis());
    if (min >= v) min = v;
    if (max <= v) max = v;
    minText->setText(QString::number(min));
    valueText->setText(QString::number(v));
    maxText->setText(QString::number(max));
}

void AnalogDialog::Reset() {
    // The range is turned inside out so that the next value read becomes both ends: at 300, Tick
    // lowers min from 65535 to 300 and raises max from 0 to 300.
    min = 0xFFFF;
    max = 0;
}

void AnalogDialog::Ok() {
    const int slot = SelectedSlot();
    const int axis = SelectedAxis();
    if (slot >= 0 && axis >= 0) {
        code = AnalogCode::Make(slot + 1, axis, invert->isChecked(), min, max).value;
    }
    timer.stop();
    done(Accepted);
}

void AnalogDialog::closeEvent(QCloseEvent* event) {
    // Only OK hands the code back.
    event->ignore();
}
