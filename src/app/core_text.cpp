/*
 * Translates an English line by finding the first form in a table that matches it, translating
 * that form, and putting the captured parts back in. CoreText starts Translate at depth 0;
 * Translate hands each captured part to TranslatePart, which calls Translate again one level
 * deeper, so phrases nested in a line are translated too. The first match wins, so the order of
 * the table decides the result: a general form placed before a specific one would take its lines.
 * The matchers are built once and shared by later calls.
 */
#include "core_text.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace {

// The engine's forms, most specific first; %1, %2, ... stand for the
// variable parts.
const char* const kForms[] = {
    // The verdicts.
    QT_TRANSLATE_NOOP("CoreText", "Checksums and sizes do not match, split FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "Checksums and sizes do not match, join FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "Checksums and sizes match, but an error stopped the split, split FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "Checksums and sizes match, but an error stopped the join, join FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "%1, split FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "%1, join FAILED!"),
    QT_TRANSLATE_NOOP("CoreText", "The recovery pieces could not be written"),
    QT_TRANSLATE_NOOP("CoreText", "The manifest or SFV file could not be written"),
    QT_TRANSLATE_NOOP("CoreText", "The pieces could not take their names"),
    QT_TRANSLATE_NOOP("CoreText", "The device did not confirm the pieces' names"),
    QT_TRANSLATE_NOOP("CoreText", "The device did not confirm the pieces"),
    QT_TRANSLATE_NOOP("CoreText", "The device did not confirm the joined file"),
    QT_TRANSLATE_NOOP("CoreText", "The joined file could not take its name"),
    QT_TRANSLATE_NOOP("CoreText", "Joined file does not match the recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Joined file does not match %1"),
    QT_TRANSLATE_NOOP("CoreText", "Set FAILED verification: %1."),
    // What to do next, after a failure.
    QT_TRANSLATE_NOOP("CoreText", "Repair can rebuild them."),
    QT_TRANSLATE_NOOP("CoreText", "Repair with: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Free %1 on %2."),
    QT_TRANSLATE_NOOP("CoreText", "Free space on %1."),
    QT_TRANSLATE_NOOP("CoreText", "%1 missing"),
    QT_TRANSLATE_NOOP("CoreText", "%1 short"),
    QT_TRANSLATE_NOOP("CoreText", "%1 long"),
    QT_TRANSLATE_NOOP("CoreText", "%1 extra"),
    QT_TRANSLATE_NOOP("CoreText", "%1 gap"),
    QT_TRANSLATE_NOOP("CoreText", "%1 not a file"),
    QT_TRANSLATE_NOOP("CoreText", "%1 unreadable"),
    QT_TRANSLATE_NOOP("CoreText", "%1 wrong listing"),
    QT_TRANSLATE_NOOP("CoreText", "%1 wrong size"),
    QT_TRANSLATE_NOOP("CoreText", "%1 damaged, repairable"),
    QT_TRANSLATE_NOOP("CoreText", "%1 damaged"),
    QT_TRANSLATE_NOOP("CoreText", "not repairable: %1"),
    QT_TRANSLATE_NOOP("CoreText", "stripe %1 of group %2 has %3 bad pieces, %4 recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "stripe %1 has %2 bad pieces, %3 recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Set NOT repaired: nothing was changed."),
    QT_TRANSLATE_NOOP("CoreText",
                      "Set NOT repaired: a rebuilt piece did not read back as written; nothing was changed."),
    QT_TRANSLATE_NOOP("CoreText", "Set NOT repaired: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Nothing to repair: every stripe of every piece has its checksum."),
    // The Join page's state of the set.
    QT_TRANSLATE_NOOP("CoreText", "%1 of the wrong size"),
    QT_TRANSLATE_NOOP("CoreText", "%1 recovery piece beside the set"),
    QT_TRANSLATE_NOOP("CoreText", "%1 recovery pieces beside the set"),
    QT_TRANSLATE_NOOP("CoreText", "PAR2 files beside the set"),
    QT_TRANSLATE_NOOP("CoreText", "PAR2 files list the set"),
    QT_TRANSLATE_NOOP("CoreText", "and %1 more"),
    // Why Split or Join is disabled: before "%1 to %2", which would take the size's range.
    QT_TRANSLATE_NOOP("CoreText", "the output folder does not exist"),
    QT_TRANSLATE_NOOP("CoreText", "a custom size is a whole number of KB from 1 to 2,147,483,647"),
    QT_TRANSLATE_NOOP("CoreText", "more than 9,999 pieces"),
    // What a join rebuilt ("a.0007 rebuilt from the recovery pieces").
    QT_TRANSLATE_NOOP("CoreText", "%1 rebuilt from the recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "%1 rebuilt from the PAR2 files"),
    QT_TRANSLATE_NOOP("CoreText", "%1 to %2"),
    // The Split page's count.
    QT_TRANSLATE_NOOP("CoreText", "%1 TOO MANY!"),
    // Where a cancelled run stopped, and the phases it names ("while copying").
    QT_TRANSLATE_NOOP("CoreText", "Cancelled while %1, at %2"),
    QT_TRANSLATE_NOOP("CoreText", "Cancelled while %1"),
    QT_TRANSLATE_NOOP("CoreText", "starting"),
    QT_TRANSLATE_NOOP("CoreText", "copying"),
    QT_TRANSLATE_NOOP("CoreText", "checking the pieces"),
    QT_TRANSLATE_NOOP("CoreText", "checking the pieces on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "checking the joined file"),
    QT_TRANSLATE_NOOP("CoreText", "checking the joined file on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "making recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "checking the recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "making PAR2 files"),
    QT_TRANSLATE_NOOP("CoreText", "checking the pieces against the PAR2 files"),
    QT_TRANSLATE_NOOP("CoreText", "waiting for the disk"),
    QT_TRANSLATE_NOOP("CoreText", "checking and rebuilding the pieces"),
    QT_TRANSLATE_NOOP("CoreText", "copying the good stripes"),
    QT_TRANSLATE_NOOP("CoreText", "checking the rebuilt pieces on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "naming the outputs"),
    // The progress line's phases ("Copying: 1.2 GB of 3.0 GB").
    QT_TRANSLATE_NOOP("CoreText", "Starting"),
    QT_TRANSLATE_NOOP("CoreText", "Copying"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the pieces on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the joined file"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the joined file on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "Making recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the recovery pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Making PAR2 files"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the pieces against the PAR2 files"),
    QT_TRANSLATE_NOOP("CoreText", "Waiting for the disk"),
    QT_TRANSLATE_NOOP("CoreText", "Checking and rebuilding the pieces"),
    QT_TRANSLATE_NOOP("CoreText", "Copying the good stripes"),
    QT_TRANSLATE_NOOP("CoreText", "Checking the rebuilt pieces on the disk"),
    QT_TRANSLATE_NOOP("CoreText", "Naming the outputs"),
    QT_TRANSLATE_NOOP("CoreText", "%1: %2"),
    // The progress line, last: its forms would take any line with " of ".
    QT_TRANSLATE_NOOP("CoreText", "%1 of %2 names left"),
    QT_TRANSLATE_NOOP("CoreText", "%1 of %2, %3, %4 left"),
    QT_TRANSLATE_NOOP("CoreText", "%1 of %2, %3"),
    QT_TRANSLATE_NOOP("CoreText", "%1 of %2"),
    QT_TRANSLATE_NOOP("CoreText", "%1 bytes"),
};

// english is both the source of the matcher and the key for the translation lookup, so the two
// must come from the same table entry.
struct Form {
  const char* english;
  QRegularExpression match;
};

// "%1 of %2" matches the whole line, each %n any text.
QRegularExpression MatcherOf(const QString& form) {
  // Takes a single digit, as Fill does, so a form can number its parts from %1 to %9 only.
  static const QRegularExpression placeholder(R"(%\d)");
  QString pattern;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = placeholder.globalMatch(form); it.hasNext();) {
    QRegularExpressionMatch found = it.next();
    // The fixed text is escaped, so the full stop in "Free %1 on %2." matches only a full stop.
    // Each part takes at least one character and as few as the rest allows: "%1 of %2" splits "1
    // of 2 of 3" into "1" and "2 of 3". Groups count by position, not by the digit, so an English
    // form must use %1, %2, ... in ascending order; a translation may reorder them.
    pattern += QRegularExpression::escape(form.mid(from, found.capturedStart() - from)) + "(.+?)";
    from = found.capturedEnd();
  }
  // The text after the last placeholder, or the whole form when it has none.
  pattern += QRegularExpression::escape(form.mid(from));
  // Without the anchors, the form "copying" would also match inside "copying the good stripes" and
  // the rest of the line would be lost.
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

const std::vector<Form>& Forms() {
  // Compiled on the first call and kept in the order of kForms, which Translate relies on for its
  // first match.
  static const std::vector<Form> forms = [] {
    std::vector<Form> all;
    for (const char* form : kForms) all.push_back({form, MatcherOf(QString::fromUtf8(form))});
    return all;
  }();
  return forms;
}

// Puts parts[n - 1] in the place of each %n, in one pass, so that a part
// holding "%2" stays as it is.
QString Fill(const QString& form, const QStringList& parts) {
  QString filled;
  for (qsizetype i = 0; i < form.size(); ++i) {
    if (form[i] == '%' && i + 1 < form.size() && form[i + 1].isDigit()) {
      int n = form[i + 1].digitValue();
      // A number without a part, such as %0 or %3 when there are two parts, falls through and is
      // copied as it stands.
      if (n >= 1 && n <= parts.size()) {
        filled += parts[n - 1];
        // Moves onto the digit; the loop's own increment then passes it.
        ++i;
        continue;
      }
    }
    filled += form[i];
  }
  return filled;
}

// Declared ahead because TranslatePart and Translate call each other. Gives false, with *shown
// untouched, when no form matches.
bool Translate(const QString& english, int depth, QString* shown);

// A variable part is one of the engine's forms, a list of them ("1 missing,
// 2 damaged"), or a name or number that stays as it is.
QString TranslatePart(const QString& part, int depth) {
  QString shown;
  // The whole part goes first because a form can hold a comma itself: "stripe 1 has 2 bad pieces,
  // 1 recovery pieces" is one form, which splitting would tear apart. A list can match here as
  // well: "%1 damaged" takes "1 missing, 2 damaged" and leaves "1 missing, 2", which then fails as
  // a whole and is split below, where "1 missing" is translated and "2" stays.
  if (Translate(part, depth + 1, &shown)) return shown;
  QStringList items = part.split(", ");
  // A single item is the part that has just failed to match, so there is nothing more to try.
  if (items.size() == 1) return part;
  for (QString& item : items) {
    // An item that matches no form, such as a file name, keeps its text, and the order of the list
    // is kept.
    if (Translate(item, depth + 1, &shown)) item = shown;
  }
  return items.join(", ");
}

bool Translate(const QString& english, int depth, QString* shown) {
  // Depths 0 to 3 are searched; anything nested deeper stays in English. This bounds the work,
  // since each level may run through the whole table again for every part.
  if (depth > 3) return false;
  for (const Form& form : Forms()) {
    QRegularExpressionMatch match = form.match.match(english);
    if (!match.hasMatch()) continue;
    QStringList parts;
    // A form without placeholders has a last index of 0 and so no parts. "Cancelled while copying,
    // at 1.2 GB of 3.0 GB" gives "copying", a form of its own, and "1.2 GB of 3.0 GB", which
    // matches "%1 of %2" one level down; the two sizes match nothing and stay. With no translation
    // installed, the lookup returns the English form and Fill rebuilds the original line.
    for (int n = 1; n <= match.lastCapturedIndex(); ++n) parts << TranslatePart(match.captured(n), depth);
    *shown = Fill(QCoreApplication::translate("CoreText", form.english), parts);
    return true;
  }
  return false;
}

}  // namespace

QString CoreText(const QString& english) {
  QString shown;
  // A line that matches no form comes back unchanged, the empty line among them, as every form
  // needs at least one character.
  return Translate(english, 0, &shown) ? shown : english;
}

// The bytes are read as UTF-8 before matching, so names outside ASCII in the variable parts carry
// over.
QString CoreText(const std::string& english) { return CoreText(QString::fromStdString(english)); }
