#ifndef SHOALMARK_TESTS_SUPPORT_MOUSEDRAG_H
#define SHOALMARK_TESTS_SUPPORT_MOUSEDRAG_H

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

// Drags entry `row` of `list` with the left mouse button onto `to` (in
// `target`'s coordinates) and releases it there, through the real drag and
// drop machinery: press, one move (no minimum distance), then, from timers of
// the drag's own event loop, moves over the target and the release. The
// target must be on screen and not covered by another window.
inline void dragListEntry(QListWidget* list, int row, QWidget* target, const QPoint& to)
{
  QWidget* source = list->viewport();
  const QPoint from = list->visualItemRect(list->item(row)).center();
  QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, from);
  auto send = [](QWidget* w, QEvent::Type type, const QPoint& at) {
    const bool release = type == QEvent::MouseButtonRelease;
    QMouseEvent e(type, at, w->mapToGlobal(at), release ? Qt::LeftButton : Qt::NoButton,
      release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  QTimer::singleShot(100, target, [=] {
    send(target, QEvent::MouseMove, to);
    QTimer::singleShot(100, target, [=] {
      send(target, QEvent::MouseMove, to + QPoint(1, 0));
      QTimer::singleShot(100, target, [=] { send(target, QEvent::MouseButtonRelease, to); });
    });
  });
  // Returns when the drag has ended.
  send(source, QEvent::MouseMove, from + QPoint(1, 0));
}

#endif
