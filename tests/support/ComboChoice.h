#ifndef SHOALMARK_TESTS_SUPPORT_COMBOCHOICE_H
#define SHOALMARK_TESTS_SUPPORT_COMBOCHOICE_H

#include <QComboBox>
#include <QTest>

// Chooses an entry of a combo box with the arrow keys, as a user does, so
// that the box emits activated() for every step.
inline void choose(QComboBox* combo, int index)
{
  while (combo->currentIndex() < index)
    QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > index)
    QTest::keyClick(combo, Qt::Key_Up);
}

#endif
