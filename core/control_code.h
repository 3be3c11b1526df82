#pragma once
#include <cstdint>

// A mapped digital control as the port table and the mapping files hold it: 0x000-0x0FF a
// DirectInput key; joystick j (1-4) in bits 8-10 with a button number 1-15 in bits 4-7, or
// with bits 4-7 zero a direction: axis in bits 1-3 and bit 0 set for the high end (right,
// down). Codes come from mapping files too, so any value may be met: joystick numbers 0 and
// 5-7 name no slot.
struct ControlCode {
    uint32_t value = 0;

    static constexpr ControlCode Key(uint8_t key) { return {key}; }
    static constexpr ControlCode Button(int joystick, int button) {
        return {JoystickBits(joystick) | (static_cast<uint32_t>(button) & 0xF) << 4};
    }
    static constexpr ControlCode Direction(int joystick, int axis, bool high) {
        return {JoystickBits(joystick) | (static_cast<uint32_t>(axis) & 7) << 1 | (high ? 1u : 0u)};
    }

    // A keyboard key (its low byte) rather than a joystick's control.
    constexpr bool IsKey() const { return (value & 0xF00) == 0; }
    constexpr uint8_t KeyCode() const { return static_cast<uint8_t>(value & 0xFF); }
    constexpr int Joystick() const { return static_cast<int>((value >> 8) & 7); }
    // The joystick's button, 1-15; 0 for a direction.
    constexpr int ButtonNumber() const { return static_cast<int>((value >> 4) & 0xF); }
    constexpr int Axis() const { return static_cast<int>((value >> 1) & 7); }
    constexpr bool High() const { return value & 1; }

    static constexpr uint32_t JoystickBits(int joystick) {
        return (static_cast<uint32_t>(joystick) & 7) << 8;
    }
};

// A mapped analog control: axis in bits 0-2, joystick in bits 8-10, bit 12 invert, the
// calibration minimum and maximum (the high bytes of 16-bit axis values) in bits 16-23 and
// 24-31.
struct AnalogCode {
    uint32_t value = 0;

    static constexpr uint32_t INVERT = 0x1000;

    static constexpr AnalogCode Make(int joystick, int axis, bool inverted, uint32_t minimum,
                                     uint32_t maximum) {
        return {(maximum >> 8) << 24 | ((minimum >> 8) & 0xFF) << 16 | ControlCode::JoystickBits(joystick) |
                (static_cast<uint32_t>(axis) & 7) | (inverted ? INVERT : 0)};
    }

    constexpr int Joystick() const { return static_cast<int>((value >> 8) & 7); }
    constexpr int Axis() const { return static_cast<int>(value & 7); }
    constexpr bool Inverted() const { return value & INVERT; }
    // The calibration ends as 16-bit axis values.
    constexpr uint32_t Minimum() const { return ((value >> 16) & 0xFF) << 8; }
    constexpr uint32_t Maximum() const { return (value >> 24) << 8; }
};
