// Scoped and lap timers: exact output lines on a clock stepped by hand, and the real clock's unit.

#include <RAVLO/Timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace RAVLO;

namespace {

// Kept global because TimerClock::set_source takes a plain function pointer, and fake_clock cannot
// capture state.
TimerTicks g_fake_now = 0;
TimerTicks fake_clock() { return g_fake_now; }

// Every test runs on the hand-stepped clock, starting at an arbitrary non-zero time.
class TimerTest : public testing::Test {
protected:
    void SetUp() override {
        g_fake_now = 100000;
        // set_source hands back the source it replaces. TearDown puts that source back, so tests
        // that are not TimerTest, such as the wall-clock one, see the real clock again.
        previous_ = TimerClock::set_source(&fake_clock);
    }
    void TearDown() override { TimerClock::set_source(previous_); }
    static void advance(TimerTicks ms) { g_fake_now += ms; }

    TimerClock::Source previous_ = nullptr;
};

// Sends std::cout into a string for the lifetime of the object.
class CoutCapture {
public:
    // buffer_ is declared before old_, so it is already built when old_'s initializer asks for its
    // rdbuf(). The destructor puts std::cout's own buffer back, even when an expectation inside
    // the scope fails.
    CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// add_entry appends a zero tick for each label. The time is then written straight into
// ticks_.back(), so reports can be tested without any clock.
LapTimer make_timer(const std::string& title, const std::vector<std::pair<std::string, int>>& entries) {
    LapTimer t(title);
    for (const auto& e : entries) {
        t.add_entry(e.first);
        t.ticks_.back() = e.second;
    }
    return t;
}

// A fresh stream per call keeps the precision one report leaves behind from reaching the next
// parameter case.
std::string report_of(const LapTimer& t, bool percent) {
    std::ostringstream out;
    t.report(percent, out);
    return out.str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct ReportCase {
    std::string title;
    std::vector<std::pair<std::string, int>> entries;
    bool percent;
    std::string want;
};

// Names each case by mode and expected text in gtest's output.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << (c.percent ? "percent " : "msec ") << c.want; }

class LapReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(LapReportTest, PrintsTheExactLine) {
    const ReportCase& c = GetParam();
    EXPECT_EQ(report_of(make_timer(c.title, c.entries), c.percent), c.want);
}

// Worked shares: 30 of 40 is 75%, and 1 of 1234 is 0.081% at three significant digits. Once a
// percent report has set precision 3, a total of 1234 prints as 1.23e+03. A millisecond-only
// report keeps the stream default of 6 digits, so 1234567 prints as 1.23457e+06.
INSTANTIATE_TEST_SUITE_P(
    LapTimer, LapReportTest,
    testing::Values(
        ReportCase{"T", {{"a", 30}, {"b", 10}}, true, "[T | a:75%, b:25%, total:40msec]\n"},
        ReportCase{"T", {{"a", 30}, {"b", 10}}, false, "[T | a:30msec, b:10msec, total:40msec]\n"},
        ReportCase{"", {{"a", 30}, {"b", 10}}, false, "[a:30msec, b:10msec, total:40msec]\n"},
        ReportCase{"", {{"a", 30}, {"b", 10}}, true, "[a:75%, b:25%, total:40msec]\n"},
        ReportCase{"T", {}, false, "[T | total:0msec]\n"},
        ReportCase{"T", {}, true, "[T | total:0msec]\n"},
        ReportCase{"", {}, true, "[total:0msec]\n"},
        ReportCase{"ParamSrc", {{"x", 0}, {"y", 0}}, true, "[ParamSrc | x:0%, y:0%, total:0msec]\n"},
        // Three significant digits from the first share on, the total included.
        ReportCase{"T", {{"a", 1}, {"b", 2}}, true, "[T | a:33.3%, b:66.7%, total:3msec]\n"},
        ReportCase{"T", {{"a", 1}, {"b", 1233}}, true, "[T | a:0.081%, b:99.9%, total:1.23e+03msec]\n"},
        ReportCase{"T", {{"a", 0}, {"b", 7}}, true, "[T | a:0%, b:100%, total:7msec]\n"},
        ReportCase{"MeshTgt::compute_expmap", {{"init", 1234567}, {"loop", 0}}, false,
                   "[MeshTgt::compute_expmap | init:1.23457e+06msec, loop:0msec, total:1.23457e+06msec]\n"}));

// A percent report leaves three significant digits behind for the rest of the run: a later
// millisecond report, and any later number, print with them.
TEST_F(TimerTest, PercentReportKeepsThreeDigitsForTheRestOfTheRun) {
    std::ostringstream out;
    // Printed before any percent report, under the default precision, so 1234 appears in full.
    make_timer("T", {{"a", 1000}, {"b", 234}}).report(false, out);
    make_timer("T", {{"a", 1}, {"b", 2}}).report(true, out);
    // Same timer as the first line, but now under precision 3: 1000 prints as 1e+03 and 1234 as
    // 1.23e+03.
    make_timer("T", {{"a", 1000}, {"b", 234}}).report(false, out);
    EXPECT_EQ(out.str(),
              "[T | a:1000msec, b:234msec, total:1234msec]\n"
              "[T | a:33.3%, b:66.7%, total:3msec]\n"
              "[T | a:1e+03msec, b:234msec, total:1.23e+03msec]\n");
    EXPECT_EQ(out.precision(), 3);

    // The same on standard output, which the program's reports go to.
    const std::streamsize before = std::cout.precision();
    {
        CoutCapture capture;
        make_timer("T", {{"a", 30}, {"b", 10}}).report(true);
        make_timer("T", {{"a", 1000}, {"b", 234}}).report(false);
        // A plain double shows that the precision change reaches any output on std::cout, not only
        // timer lines.
        std::cout << 0.123456 << "\n";
        EXPECT_EQ(capture.text(),
                  "[T | a:75%, b:25%, total:40msec]\n"
                  "[T | a:1e+03msec, b:234msec, total:1.23e+03msec]\n"
                  "0.123\n");
    }
    // Precision is restored after the capture ends, so it applies to the real std::cout.
    std::cout.precision(before);  // the other tests of this program print with the default
}

TEST_F(TimerTest, ReportGoesToStandardOutputByDefault) {
    CoutCapture capture;
    make_timer("T", {{"a", 30}, {"b", 10}}).report(false);
    EXPECT_EQ(capture.text(), "[T | a:30msec, b:10msec, total:40msec]\n");
}

TEST_F(TimerTest, LapsAccumulateIntoTheirEntries) {
    LapTimer t("T");
    t.add_entry("a");
    t.add_entry("b");
    ASSERT_EQ(t.ticks_, std::vector<int>({0, 0}));
    ASSERT_EQ(t.labels_, std::vector<std::string>({"a", "b"}));
    {
        // The Lap adds the time between its construction and its destruction to entry 0, which is
        // 20 here.
        LapTimer::Lap lap(t, 0);
        advance(20);
    }
    {
        LapTimer::Lap lap(t, 1);
        advance(4);
        EXPECT_EQ(lap.take(), 4);  // restarts the lap ...
        advance(6);
    }  // ... so scope exit adds only the 6 since
    {
        LapTimer::Lap lap(t, 0);
        advance(10);
    }
    // Time passing outside any Lap reaches no entry, so the totals stay 30 and 10.
    advance(1000);  // outside any lap
    EXPECT_EQ(t.ticks_, std::vector<int>({30, 10}));
    EXPECT_EQ(report_of(t, true), "[T | a:75%, b:25%, total:40msec]\n");
    EXPECT_EQ(report_of(t, false), "[T | a:30msec, b:10msec, total:40msec]\n");

    // reset zeroes the ticks but keeps the labels. With a zero total, the percent report prints 0%
    // rather than dividing by zero.
    t.reset();
    EXPECT_EQ(t.ticks_, std::vector<int>({0, 0}));
    EXPECT_EQ(t.labels_, std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(report_of(t, true), "[T | a:0%, b:0%, total:0msec]\n");
}

TEST_F(TimerTest, LapEndedByAnExceptionStillAddsItsTime) {
    LapTimer t("T");
    t.add_entry("a");
    try {
        // The Lap's destructor runs during stack unwinding, so the 7 ms are still added.
        LapTimer::Lap lap(t, 0);
        advance(7);
        throw "Incompatible size.";
    } catch (const char*) {
    }
    EXPECT_EQ(t.ticks_[0], 7);
}

TEST_F(TimerTest, ScopedTimerBracketsTheStep) {
    struct Case {
        std::string name;
        TimerTicks step;
        std::string printed_inside;
        std::string want;
    };
    const Case cases[] = {
        {"X", 12, "", "Start X...done!(12msec)\n"},
        {"MeshSrc::load", 0, "", "Start MeshSrc::load...done!(0msec)\n"},
        {"", 3, "", "Start ...done!(3msec)\n"},
        {"Y", 1500, "vertices: 4, faces: 2 ", "Start Y...vertices: 4, faces: 2 done!(1500msec)\n"},
    };
    for (const Case& c : cases) {
        CoutCapture capture;
        {
            // Construction prints "Start name..." at once. Whatever the scope prints lands between
            // that and the "done!(Nmsec)" line written at destruction.
            ScopedTimer timer(c.name);
            EXPECT_EQ(capture.text(), "Start " + c.name + "...");
            advance(c.step);
            std::cout << c.printed_inside;
        }
        EXPECT_EQ(capture.text(), c.want);
    }
    std::ostringstream out;
    {
        // The second argument sends both halves of the line to the given stream instead of
        // std::cout.
        ScopedTimer timer("Z", out);
        advance(5);
    }
    EXPECT_EQ(out.str(), "Start Z...done!(5msec)\n");
}

// The real clock counts wall time in milliseconds: a sleep (no processor time) still counts.
TEST(TimerClock, CountsWallTimeInMilliseconds) {
    // This test is not a TimerTest, so it relies on every fixture having restored the real source
    // in TearDown.
    ASSERT_EQ(TimerClock::source_, nullptr);
    LapTimer t("T");
    t.add_entry("sleep");
    std::ostringstream out;
    {
        ScopedTimer timer("sleep", out);
        LapTimer::Lap lap(t, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // sleep_for waits at least the requested 30 ms, so the lap cannot be shorter. The upper bound
    // only separates milliseconds from finer units.
    EXPECT_GE(t.ticks_[0], 30);
    EXPECT_LT(t.ticks_[0], 30000);  // milliseconds, not microseconds
    // Two reads in a row must never go backwards.
    const TimerTicks a = TimerClock::now(), b = TimerClock::now();
    EXPECT_LE(a, b);
}
