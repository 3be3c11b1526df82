#pragma once
#include <ctime>

class Host;

// The board's clock, which the serial clock chip reads: the local date and time as the
// board's host tells it (the real local time without a host).
class BoardClock {
public:
    explicit BoardClock(Host* const& boardHost) : host(boardHost) {}
    void Now(std::tm& out) const;

private:
    Host* const& host;  // the board's, whatever it is when the clock is read
};
