#pragma once

#include <QLabel>

// One line of plain text that asks for at most widest pixels and needs none: where it has less room it is cut in the middle with "…" and shows
// whole in its tooltip. A long name in it never widens a window.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString &text = QString());
    // A question about a name: a long name is cut to fit, whole in the
    // tooltip; the question stays whole.
    static ElidedLabel *naming(const QString &question, const QString &name);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn in the room the label has now.
    QString shownLine() const;
    // With a dialog's buttons beside it, still on a small screen.
    static constexpr int widest = 560;

private:
    // The characters at the start that are never cut (a question before its name).
    qsizetype keptStart = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
