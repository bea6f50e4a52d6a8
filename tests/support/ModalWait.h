#ifndef SHOALMARK_TESTS_SUPPORT_MODALWAIT_H
#define SHOALMARK_TESTS_SUPPORT_MODALWAIT_H

#include "support/ModalAnswer.h"

#include <QApplication>
#include <QTest>

// For dialogs shown without waiting (show(), not exec()): runs the event loop
// until every step of `answer` has run and no modal dialog is left open.
inline bool answered(const ModalAnswer& answer, int timeoutMs = 5000)
{
  return QTest::qWaitFor(
    [&answer] {
      QWidget* w = QApplication::activeModalWidget();
      return answer.done() && (!w || !w->isVisible());
    },
    timeoutMs);
}

#endif
