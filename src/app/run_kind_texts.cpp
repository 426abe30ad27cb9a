/*
 * Keeps one constant table of English messages for each kind of run and hands out the right one
 * through TextsOf. QT_TRANSLATE_NOOP only marks the strings for the translation tools; Shown looks
 * them up when they are displayed, so the text follows the translator installed at that moment.
 */
#include "run_kind_texts.h"

#include <QCoreApplication>

namespace {

// The tables are filled by position: success title, place of the output, cancelled, failed, not
// started, still running. Keep that order in all four. %1 in the second text takes the output
// folder.
const RunKindTexts kSplit = {
    QT_TRANSLATE_NOOP("RunControl", "Split SUCCESSFUL"),
    QT_TRANSLATE_NOOP("RunControl", "The pieces are in %1"),
    QT_TRANSLATE_NOOP("RunControl", "Split cancelled"),
    QT_TRANSLATE_NOOP("RunControl", "Split FAILED"),
    QT_TRANSLATE_NOOP("RunControl", "The split did not start."),
    QT_TRANSLATE_NOOP("RunControl", "A split is still running. Stop it and close Partiva?"),
};

const RunKindTexts kJoin = {
    QT_TRANSLATE_NOOP("RunControl", "Join SUCCESSFUL"),
    QT_TRANSLATE_NOOP("RunControl", "The joined file is in %1"),
    QT_TRANSLATE_NOOP("RunControl", "Join cancelled"),
    QT_TRANSLATE_NOOP("RunControl", "Join FAILED"),
    QT_TRANSLATE_NOOP("RunControl", "The join did not start."),
    QT_TRANSLATE_NOOP("RunControl", "A join is still running. Stop it and close Partiva?"),
};

const RunKindTexts kVerify = {
    QT_TRANSLATE_NOOP("RunControl", "Set verified"),
    QT_TRANSLATE_NOOP("RunControl", "Every listed piece in %1 is there, with its size and checksum."),
    QT_TRANSLATE_NOOP("RunControl", "Verification cancelled"),
    QT_TRANSLATE_NOOP("RunControl", "Verification FAILED"),
    QT_TRANSLATE_NOOP("RunControl", "The verification did not start."),
    QT_TRANSLATE_NOOP("RunControl", "A verification is still running. Stop it and close Partiva?"),
};

const RunKindTexts kRepair = {
    QT_TRANSLATE_NOOP("RunControl", "Set repaired"),
    QT_TRANSLATE_NOOP("RunControl", "Every piece in %1 has its checksum again."),
    QT_TRANSLATE_NOOP("RunControl", "Repair cancelled"),
    QT_TRANSLATE_NOOP("RunControl", "Repair FAILED"),
    QT_TRANSLATE_NOOP("RunControl", "The repair did not start."),
    QT_TRANSLATE_NOOP("RunControl", "A repair is still running. Stop it and close Partiva?"),
};

}  // namespace

// The switch has no default, so a compiler can warn when a new kind is not handled. Split leaves
// the switch for the final return, which gives every path a result.
const RunKindTexts& TextsOf(RunKind kind) {
  switch (kind) {
    case RunKind::Join:
      return kJoin;
    case RunKind::Verify:
      return kVerify;
    case RunKind::Repair:
      return kRepair;
    case RunKind::Split:
      break;
  }
  return kSplit;
}

// The context must equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing and
// returns the English text.
QString Shown(const char* text) { return QCoreApplication::translate("RunControl", text); }
