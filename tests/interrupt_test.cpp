// The operator interrupt and its menu, and the elapsed-time reports.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "platform_testing.h"
#include "multiprec.h"

namespace {

// A clock that the test moves by hand and that counts its readings.
struct HandClock {
    // DiagReportsTotalAndStepTimes, APauseIsLeftOutOfTheNextStepTime and the midnight test move
    // this directly; nothing advances it between two readings.
    double seconds = 3600;  // time of day
    int readings = 0;
    platform::TimeOfDay Now() {
        ++readings;
        // Rounds to the nearest hundredth, so a product that lands just under a whole number is
        // not cut down by one. 86399.5 gives 8639950, which splits into 23 hours, 59 minutes, 59
        // seconds and 50 hundredths.
        const long hundredths = static_cast<long>(seconds * 100 + 0.5);
        return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
                static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
    }
};

class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds a pointer to this fixture, so TearDown must take it out again before
        // the fixture is destroyed.
        platform::testing::SetClock([this] { return clock.Now(); });
        InitMulti();
        // Zeroed after InitMulti, so that the counts checked in the tests cover only the calls the
        // tests make themselves.
        clock.readings = 0;
    }
    void TearDown() override { platform::testing::SetClock({}); }
    HandClock clock;
    platform::testing::ScriptedConsole console;
};

const std::string kMenu =
    "*** INTERRUPT:  To Continue Press RETURN Key;\n"
    "To Abort Computation Press ESCAPE Key;\n"
    "To Set SoftAbort Flag Press SPACE Bar.\n\n";

TEST_F(InterruptTest, NoKeyWaitingChangesNothing) {
    TracN = 3;
    Trace = 5;
    MuInterrupt();
    EXPECT_EQ(KeyHit, 0);
    EXPECT_EQ(KeyCh, ' ');
    EXPECT_EQ(Trace, 5);
    // Without a key the clock is not read and the pending counters stay unprinted, even though
    // Trace is not zero.
    EXPECT_EQ(clock.readings, 0);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(InterruptTest, KeysTypedAheadCountAsTheLastOne) {
    console.QueueKeys("q\033a");  // an Escape that is not the last key opens no menu
    MuInterrupt();
    EXPECT_EQ(KeyHit, 1);
    EXPECT_EQ(KeyCh, 'a');
    // Three keys were drained, but the clock was read once for the whole call.
    EXPECT_EQ(clock.readings, 1);
    EXPECT_EQ(MuAbort, 0);
    EXPECT_EQ(console.Output(), "");

    // A key that delivers two codes reads as two keys.
    console.QueueKey(0);
    console.QueueKey(platform::keys::kUp);
    MuInterrupt();
    EXPECT_EQ(KeyCh, platform::keys::kUp);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(InterruptTest, EscapeOpensTheMenuWhichIgnoresOtherKeys) {
    struct Case {
        // The first case contains a zero byte, so it is built with an explicit length; a plain
        // literal would end after the x.
        std::string menuKeys;
        Int16 abort, soft;
        std::string answer;
    } cases[] = {
        {std::string("x\0H", 3) + "\r", 0, 0, "Continuing...\n"},
        {"ab\033", 1, 0, "Computation aborted by operator!\n\n"},
        {"x ", 0, 1, "SoftAbort flag set by operator!\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The second case leaves MuAbort at 1, and with that still set the third would get no menu
        // (see NoMenuOnceAborted).
        MuAbort = 0;
        SoftAbort = 0;
        console.ClearOutput();
        console.QueueKey(27);
        // The menu keys come later, so the first check reads the Escape alone.
        console.QueueKeys(c.menuKeys, console.Polls() + 1000000);
        MuInterrupt();
        EXPECT_EQ(console.Output(), kMenu + c.answer);
        EXPECT_EQ(MuAbort, c.abort);
        EXPECT_EQ(SoftAbort, c.soft);
        EXPECT_EQ(KeyHit, 1);
        // The key that answered the menu does not replace the Escape that opened it.
        EXPECT_EQ(KeyCh, 27);
    }
}

TEST_F(InterruptTest, NoMenuOnceAborted) {
    MuAbort = 1;
    console.QueueKey(27);
    MuInterrupt();
    EXPECT_EQ(console.Output(), "");
    // The key is still read and reported after an abort; only the menu is held back.
    EXPECT_EQ(KeyHit, 1);
    EXPECT_EQ(MuAbort, 1);
}

TEST_F(InterruptTest, TheCountersAreShownOnceBeforeTheMenu) {
    TracN = 3;
    Trace = 5;
    console.QueueKey('k');
    MuInterrupt();
    EXPECT_EQ(console.Output(), "<3 5>\n");
    // Showing the counters clears Trace but keeps TracN, which is why the next key prints nothing.
    EXPECT_EQ(Trace, 0);
    EXPECT_EQ(TracN, 3);

    console.ClearOutput();
    console.QueueKey('k');
    MuInterrupt();
    EXPECT_EQ(console.Output(), "");

    Trace = 12;
    // Too large for a signed 16-bit integer, so a counter narrowed to that on its way to the
    // output would print another number.
    TracN = 40000;
    console.QueueKey(27);
    // Held back because a space ready at once would count as the last key typed ahead, and the
    // Escape would open no menu.
    console.QueueKey(' ', console.Polls() + 1000000);
    MuInterrupt();
    EXPECT_EQ(console.Output(), "<40000 12>\n" + kMenu + "SoftAbort flag set by operator!\n\n");
}

TEST_F(InterruptTest, DiagReportsTotalAndStepTimes) {
    DiagOn = 1;
    TV0 = TV2 = DosClock();
    clock.seconds += 7.5;
    // This report moves the start of the next step: the one below shows 2.5 seconds for the step
    // but 7.5 + 2.5 = 10 for the total.
    Diag("");
    clock.seconds += 2.5;
    console.ClearOutput();
    Diag("  Up started  ");
    EXPECT_EQ(console.Output(), "T = 10  DT = 2.5 sec.    Up started  \n");
    std::ostringstream log;
    log << std::fixed << std::setprecision(2);  // the report ignores the stream's format
    DiagL(log, "  Up started  ");
    EXPECT_EQ(log.str(), "T = 10  DT = 2.5 sec.    Up started  \n");
    log.str("");
    DiagL(log, "");  // no new reading: the same times again
    EXPECT_EQ(log.str(), "T = 10  DT = 2.5 sec.\n");

    // Six significant digits, exponent form from a million seconds up.
    TV0 = TV2 - 1234567.5;
    clock.seconds += 0.25;
    console.ClearOutput();
    // A null label prints like an empty one. The total is 1234567.5 + 0.25 = 1234567.75, shown as
    // 1.23457e+06.
    Diag(nullptr);
    EXPECT_EQ(console.Output(), "T = 1.23457e+06  DT = 0.25 sec.\n");
}

TEST_F(InterruptTest, APauseIsLeftOutOfTheNextStepTime) {
    DiagOn = 1;
    TV0 = TV2 = DosClock();
    clock.seconds += 1;
    TimeOut();
    clock.seconds += 30;
    TimeIn();
    clock.seconds += 2;
    Diag("");
    // The step is 1 + 2 = 3 seconds without the pause, while the total keeps it: 1 + 30 + 2 = 33.
    EXPECT_EQ(console.Output(), "T = 33  DT = 3 sec.\n");
}

TEST_F(InterruptTest, TimingDoesNothingWhenSwitchedOff) {
    // Compared with saved copies, so the test does not depend on the values the timers start with.
    const double tv[] = {TV0, TV1, TV2, TV3};
    clock.seconds += 5;
    Diag("x");
    TimeOut();
    TimeIn();
    std::ostringstream log;
    DiagL(log, "x");
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(console.Output(), "");
    EXPECT_EQ(clock.readings, 0);
    EXPECT_EQ(TV0, tv[0]);
    EXPECT_EQ(TV1, tv[1]);
    EXPECT_EQ(TV2, tv[2]);
    EXPECT_EQ(TV3, tv[3]);
}

TEST_F(InterruptTest, StepTimesStayRightAcrossMidnight) {
    clock.seconds = 86399.5;
    DiagOn = 1;
    TV0 = TV2 = DosClock();
    // The clock has wrapped: 0.2 - 86399.5 is -86399.3, and a day of 86400 seconds added gives the
    // expected 0.7.
    clock.seconds = 0.2;
    Diag("");
    EXPECT_EQ(console.Output(), "T = 0.7  DT = 0.7 sec.\n");
}

}  // namespace
