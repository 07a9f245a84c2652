// The console channel's capture: per-thread, nesting, lines and bare text.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "io/console.h"

using zelvar::ConsoleCapture;

TEST(Console, CaptureTakesLinesAndTextAndNests)
{
    ConsoleCapture outer;
    zelvar::progress("one");
    zelvar::console_text("..");
    {
        ConsoleCapture inner;
        zelvar::progress(std::string("two"));
        EXPECT_EQ(inner.text(), "two\n");
    }
    zelvar::console_text(std::string("."));
    // "one" gains a newline from progress, while ".." and "." are joined bare; "two" went to the
    // inner capture alone.
    EXPECT_EQ(outer.text(), "one\n...");
}

TEST(Console, CaptureBelongsToItsThread)
{
    // Open for the worker's whole life, so a capture shared between threads would show up as extra
    // text here.
    ConsoleCapture main_capture;
    std::string worker_text;
    std::thread worker([&] {
        ConsoleCapture capture;
        zelvar::progress("worker");
        worker_text = capture.text();
    });
    // Joining first makes worker_text safe to read below.
    worker.join();
    zelvar::progress("main");
    EXPECT_EQ(worker_text, "worker\n");
    EXPECT_EQ(main_capture.text(), "main\n");
}
