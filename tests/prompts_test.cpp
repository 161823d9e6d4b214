// Prompted integer input and the memory budget, on a scripted console.
#include <gtest/gtest.h>

#include <string>

#include "platform_testing.h"
#include "gmp_ref.h"

namespace {

// Checks how typed whole numbers are read and how MuSetMMax turns a register count and a
// percentage into the limit MMax. Lines are queued on the scripted console first, then ReadInt,
// ReadLInt or MuSetMMax consumes them until one is accepted. The tests compare the stored value,
// the exact console text, or both. With nothing queued, a prompt behaves as if Enter had been
// pressed, which two tests rely on.
class PromptsTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    platform::testing::ScriptedConsole console;
};

const char kPercentPrompt[] = "Input % of available memory to use:\n  [0, 100] (ENTER => 100): ";

TEST_F(PromptsTest, BudgetFromThePercentage) {
    // A count of 0 or -4 gives the same limit as one register. With 400 registers the product 400
    // * 100 = 40000 exceeds 32767, the case that would go wrong in 16-bit arithmetic.
    struct Case {
        Int16 regs;
        const char* line;
        Long mmax;
    } cases[] = {
        {1, "", 74931},
        {3, "50", 12484},
        {1, "0", 5},  // the lower bound
        {2, "100", 37463},
        // No register count divides by zero, and a count whose product with
        // 100 passes 16 bits still divides correctly.
        {0, "100", 74931},
        {-4, "100", 74931},
        {400, "100", 182},
        {32767, "100", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.regs << " registers, line \"" << c.line << "\"");
        console.ClearOutput();
        console.QueueLine(c.line);
        MuSetMMax(c.regs);
        EXPECT_EQ(MMax, c.mmax);
    }
}

TEST_F(PromptsTest, BudgetDialogueText) {
    // No line is queued, so the default of 100 is taken and echoed as the accepted input.
    MuSetMMax(1);
    EXPECT_EQ(console.Output(),
              std::string("MemAvail = 300000 bytes\n") + kPercentPrompt + "Input = 100\n");
}

TEST_F(PromptsTest, RejectedLinesRepeatThePrompt) {
    // Five refusals: above the range, not a number, blanks alone (not the same as an empty line),
    // below the range, and too large for any integer type here. With the accepted "42  " that
    // makes six prompts.
    for (const char* line : {"150", "abc", "   ", "-1", "99999999999999999999"}) console.QueueLine(line);
    console.QueueLine("42  ");
    Int16 value = 0;
    ReadInt("Input % of available memory to use:", 0, 100, 100, value);
    EXPECT_EQ(value, 42);
    std::string want;
    for (int k = 0; k < 6; ++k) want += kPercentPrompt;
    EXPECT_EQ(console.Output(), want + "Input = 42\n");
}

// A line is never cut: text after the number, or a line longer than the
// prompt takes, is reported and the prompt written again.
TEST_F(PromptsTest, LinesNotTakenWholeAreReported) {
    console.QueueLine("42 and more");
    console.QueueLine("4 2");
    // One character more than the 80 a line may have.
    console.QueueLine(std::string(81, '1'));
    console.QueueLine("7");
    Int16 value = 0;
    ReadInt("Input % of available memory to use:", 0, 100, 100, value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(console.Output(),
              std::string(kPercentPrompt) +
                  "Not taken: \"42 and more\": type a whole number, with nothing after it\n" + kPercentPrompt +
                  "Not taken: \"4 2\": type a whole number, with nothing after it\n" + kPercentPrompt +
                  "Line too long: at most 80 characters\n" + kPercentPrompt + "Input = 7\n");
}

TEST_F(PromptsTest, EmptyLineTakesTheDefaultUnchecked) {
    Int16 small = 0;
    // The default -3 lies outside [1, 9] and is still stored, since the range applies to typed
    // numbers.
    ReadInt("Pick:", 1, 9, -3, small);
    EXPECT_EQ(small, -3);
    EXPECT_EQ(console.Output(), "Pick:\n  [1, 9] (ENTER => -3): Input = -3\n");
}

TEST_F(PromptsTest, LongPromptTakesValuesBeyond16Bits) {
    console.QueueLine("  +100000");
    Long value = 0;
    ReadLInt("Count:", 0, 1000000, 7, value);
    EXPECT_EQ(value, 100000);

    console.ClearOutput();
    console.QueueLine("1000001");
    console.QueueLine("-2000000000");
    Long negative = 0;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign
    // is applied.
    ReadLInt("Count:", -2147483647 - 1, 1000000, 7, negative);
    EXPECT_EQ(negative, -2000000000);
    EXPECT_EQ(console.Output(),
              "Count:\n  [-2147483648, 1000000] (ENTER => 7): "
              "Count:\n  [-2147483648, 1000000] (ENTER => 7): Input = -2000000000\n");
}

}  // namespace
