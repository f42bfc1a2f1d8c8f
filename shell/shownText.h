#pragma once

#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QFontMetrics;

// Text from a repository, a remote or git as the user is shown it: as itself,
// never as markup, never two names that look alike. What reaches git stays the
// text itself; only what is drawn goes through these.
namespace ShownText {
// The widest a name may make a line of a label, menu, tab or dialog.
constexpr int wideName = 480;

// Characters that draw nothing or turn the text around (control and format
// characters, line and paragraph separators) and bytes that are not UTF-8 are
// written as escapes in the way git quotes a path ("\r", "\x1B", "\u202E",
// "\xE9", a backslash as "\\"); every other character stays as it is.
QString of(const QString &text);
// The same for a text of several lines, such as a message: its line breaks
// and tabs stay as they are.
QString lines(const QString &text);
// A commit's header as git prints it: only the bytes that are not UTF-8 are
// written as escapes ("\xE5", as of() writes them); every character stays.
QString bytes(const QString &text);
// of(text), cut in the middle with "…" to at most width pixels.
QString fitted(const QString &text, const QFontMetrics &metrics, int width = wideName);
// of(text) for a label that wraps its lines: each word wider than width
// pixels (a label breaks a line only between words) is cut in its middle.
QString words(const QString &text, const QFontMetrics &metrics, int width = wideName);
// fitted(text) for a menu entry, tab or button: each "&" doubled, so that none
// is taken as a shortcut mark.
QString entry(const QString &text, const QFontMetrics &metrics, int width = wideName);
// Gives the entry the text prefix + entry(name), and the whole name as its
// tooltip where it is cut; the menu that adds it shows tooltips.
void setEntry(QAction *action, const QString &prefix, const QString &name, const QFontMetrics &metrics);
QAction *addEntry(QMenu *menu, const QString &prefix, const QString &name);
// Adds each name to the list as fitted(name) shows it, the name itself as the
// entry's data (what an answer must give on) and, where it is cut, its tooltip.
void addNames(QComboBox *list, const QStringList &names);
// An already shown text as a tooltip: markup in it is written out. A long
// name, which a tooltip breaks only as rich text, asks for breakAnywhere, so
// that it stays whole on the screen.
QString tooltip(const QString &shown, bool breakAnywhere = false);
}
