// What the window says about each kind of run, in one table: the bar's
// titles, where the output went, the question when the window is closed
// during the run. English here; the window shows them translated.
#pragma once

#include <QString>

enum class RunKind { Split, Join, Verify, Repair };

struct RunKindTexts {
  const char* succeeded;      // the bar's title after a success
  const char* output_in;      // the bar's text after a success; %1 is the folder
  const char* cancelled;      // the bar's title after Cancel
  const char* failed;         // the bar's title after a failure
  const char* not_started;    // the bar's title when the page's settings refused the run
  const char* still_running;  // the question when the window is closed during the run
};

const RunKindTexts& TextsOf(RunKind kind);

// One of the texts above in the user's language.
QString Shown(const char* text);
