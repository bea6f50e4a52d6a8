#ifndef SHOALMARK_GUI_UNSAVEDDATASETS_H
#define SHOALMARK_GUI_UNSAVEDDATASETS_H

#include <QString>

#include <string>
#include <vector>

class vtkFloatArray;

// Which stored data sets would be lost on quitting: those made in the
// program (trained, normalised, standardised, grouped, maps brought in from a
// table, CSV files read with changed choices: no file of theirs holds them,
// the store's source path is empty; and sets imported from ML files, which
// only an import gives) that were neither saved by "Save selected data
// set..." nor part of a session saved since. A saved session counts for
// every set it holds: a set without a file was written beside it and has
// that file as its source from then on.
class UnsavedDataSets
{
public:
  // A set with a source file that still counts as made here (an ML import).
  static void MadeHere(vtkFloatArray* array);
  // Saved by "Save selected data set...".
  static void Saved(vtkFloatArray* array);
  // Every stored set is part of the session just saved.
  static void SessionSaved();

  // The names of the stored sets made here and not saved, in store order.
  static std::vector<std::string> Names();
  // "2 data sets made here are not saved: wine som 10x8, wine standardized.
  // Quit anyway?"; empty when there are none.
  static QString Question();
};

#endif
