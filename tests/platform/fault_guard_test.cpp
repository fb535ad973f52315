/*
 * Exercises RunGuarded, which runs a callable and reports whether it returned, threw, or raised a
 * hardware fault caught as a signal. It also checks the engine floating-point mode and guarded
 * code on started threads. The volatile globals keep the compiler from folding away the null write
 * and the divisions, so the faults happen at run time. Death tests show that a fault outside any
 * guard still ends the process, or reaches a handler installed earlier.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <stdexcept>

#include "platform/platform.h"

namespace vox::platform {
namespace {

// Both the pointer and its target are volatile, so the write through it is neither removed nor
// known to be null at compile time.
volatile int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile double g_zero_double = 0.0;
volatile int g_sink = 0;
// This limit is far beyond any real stack, so Recurse ends only by overflowing.
volatile long g_depth_limit = 1L << 40;

void WriteThroughNull() {
  *g_null = 1;
}
void DivideByZero() {
  g_sink = 10 / g_zero;
}

// noinline and a 512-byte volatile frame make each call use real stack. Adding frame[0] after the
// call keeps it from becoming a tail call.
__attribute__((noinline)) long Recurse(long depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth >= g_depth_limit) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// The what() text of a thrown std::exception appears in the description, and a thrown int still
// gives kException.
TEST(RunGuarded, ReturnsNormallyAndReportsExceptions) {
  bool ran = false;
  EXPECT_EQ(RunGuarded([&] { ran = true; }).outcome, GuardOutcome::kReturned);
  EXPECT_TRUE(ran);

  GuardReport thrown = RunGuarded([] { throw std::runtime_error("engine gave up"); });
  EXPECT_EQ(thrown.outcome, GuardOutcome::kException);
  EXPECT_NE(thrown.description.find("engine gave up"), std::string::npos);
  EXPECT_EQ(RunGuarded([] { throw 5; }).outcome, GuardOutcome::kException);
}

TEST(RunGuarded, NullWriteAndIntegerDivisionByZeroAreReportedAndTheProcessLivesOn) {
  // Three rounds show that after a caught fault the guard works again for the next call.
  for (int round = 0; round < 3; ++round) {
    GuardReport access = RunGuarded(WriteThroughNull);
    EXPECT_EQ(access.outcome, GuardOutcome::kFault);
    EXPECT_EQ(access.signal, SIGSEGV);
    EXPECT_FALSE(access.description.empty());

    GuardReport division = RunGuarded(DivideByZero);
    EXPECT_EQ(division.outcome, GuardOutcome::kFault);
    EXPECT_EQ(division.signal, SIGFPE);
  }
  EXPECT_EQ(RunGuarded([] {}).outcome, GuardOutcome::kReturned);
}

// After the inner guard catches its fault, control comes back into the outer callable, which then
// returns normally.
TEST(RunGuarded, InnerGuardCatchesItsFaultAndTheOuterOneGoesOn) {
  GuardReport inner;
  bool after = false;
  GuardReport outer = RunGuarded([&] {
    inner = RunGuarded(WriteThroughNull);
    after = true;
  });
  EXPECT_EQ(inner.outcome, GuardOutcome::kFault);
  EXPECT_TRUE(after);
  EXPECT_EQ(outer.outcome, GuardOutcome::kReturned);
  // The outer guard is gone again: its frame must not catch a later fault.
  EXPECT_EQ(RunGuarded(WriteThroughNull).outcome, GuardOutcome::kFault);
}

// The engine mode traps invalid operations, division by zero and overflow, so 1.0 / 0.0 raises
// SIGFPE. The trap set is read again after the catch to show that catching did not reset it.
TEST(FloatingPointMode, EngineModeTrapsDivisionByZeroAndTheModeSurvivesTheCatch) {
  SetEngineFloatingPointMode();
  GuardReport report = RunGuarded([] { g_sink = static_cast<int>(1.0 / g_zero_double); });
  EXPECT_EQ(report.outcome, GuardOutcome::kFault);
  EXPECT_EQ(report.signal, SIGFPE);
  EXPECT_NE(report.description.find("division by zero"), std::string::npos) << report.description;
  int trapping = fegetexcept();
  EXPECT_EQ(trapping, FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);

  // Underflow and inexact results stay quiet under the engine mode.
  volatile double tiny = 1e-300;
  volatile double third = 1.0 / 3.0;
  EXPECT_EQ(RunGuarded([&] { g_sink = static_cast<int>(tiny * tiny + third); }).outcome,
            GuardOutcome::kReturned);

  // Restoring clears every trap, so the same division quietly yields infinity.
  RestoreDefaultFloatingPointMode();
  EXPECT_EQ(fegetexcept(), 0);
  volatile double quotient = 0;
  EXPECT_EQ(RunGuarded([&] { quotient = 1.0 / g_zero_double; }).outcome, GuardOutcome::kReturned);
  EXPECT_TRUE(std::isinf(quotient));
}

// Thread entry: runs the overflow under a guard on this thread's own stack and writes the report
// through the argument.
uint32_t OverflowTheStack(void* argument) {
  *static_cast<GuardReport*>(argument) = RunGuarded([] { g_sink = static_cast<int>(Recurse(0)); });
  return 1;
}

TEST(RunGuarded, CatchesAStackOverflowOnASmallStackThread) {
  GuardReport report;
  // A 0x10000-byte stack lets the recursion overflow quickly.
  auto thread = StartThread(OverflowTheStack, &report, 0x10000);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Wait(UINT32_MAX));
  EXPECT_EQ(thread->ExitStatus(), 1u);
  EXPECT_EQ(report.outcome, GuardOutcome::kFault);
  EXPECT_EQ(report.signal, SIGSEGV);
}

std::atomic<int> g_caught{0};

// Each thread faults 200 times, so four threads reach 4 * 200 = 800 only if every fault is caught
// by its own guard.
uint32_t FaultRepeatedly(void*) {
  for (int i = 0; i < 200; ++i) {
    if (RunGuarded(WriteThroughNull).outcome == GuardOutcome::kFault) ++g_caught;
  }
  return 0;
}

TEST(RunGuarded, ThreadsFaultingAtOnceEachGetTheirOwnReport) {
  g_caught = 0;
  std::unique_ptr<Thread> threads[4];
  for (auto& thread : threads)
    thread = StartThread(FaultRepeatedly, nullptr, 0x10000);
  for (auto& thread : threads) {
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->Wait(UINT32_MAX));
  }
  EXPECT_EQ(g_caught, 800);
}

// Forked children (the default death-test style), which leave no core files behind.
TEST(RunGuardedDeathTest, AFaultOutsideTheGuardStillKillsTheProcess) {
  // Turns off core dumps in the forked child.
  const auto no_core = [] {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  };
  // The _exit(3) branch gives a missed catch a different result, so the test can only pass through
  // the later unguarded fault.
  EXPECT_EXIT(
      {
        no_core();
        if (RunGuarded(WriteThroughNull).outcome != GuardOutcome::kFault) _exit(3);
        WriteThroughNull();
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        no_core();
        RunGuarded([] {});
        DivideByZero();
      },
      testing::KilledBySignal(SIGFPE), "");
}

// Acts as the handler installed before any guard; exit code 42 proves the unguarded fault reached
// it.
void ExitFromEarlierHandler(int, siginfo_t*, void*) {
  _exit(42);
}

// The guard's handlers are installed once per process, so the earlier handler has to be in
// place before the first guarded call: the threadsafe style runs this in a fresh process.
TEST(RunGuardedDeathTest, AFaultOutsideTheGuardGoesToTheHandlerInstalledBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct sigaction earlier {};
        earlier.sa_sigaction = ExitFromEarlierHandler;
        earlier.sa_flags = SA_SIGINFO;
        sigemptyset(&earlier.sa_mask);
        sigaction(SIGSEGV, &earlier, nullptr);
        if (RunGuarded(WriteThroughNull).outcome != GuardOutcome::kFault) _exit(3);
        WriteThroughNull();
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace vox::platform
