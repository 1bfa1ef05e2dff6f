// What assistive technology sees of the list grid: a table whose rows are the grid's
// visible lines and whose columns are its visible columns in display order, with the
// header's buttons as column header cells. TIVirtualGrid installs the factory on its first
// construction and announces focus, selection and content changes through QAccessible.
#pragma once

#include <QAccessible>

namespace qvb {

class TIVirtualGrid;

/// The grid's accessible interface for `object` (a TIVirtualGrid), none for others.
QAccessibleInterface *VirtualGridAccessibleFactory(const QString &key, QObject *object);

/// Tells assistive technology that the grid's rows or columns changed (every cell
/// interface handed out before is dropped).
void AnnounceGridReset(TIVirtualGrid &grid);
/// Tells assistive technology that the selected line changed: the cell of the selected
/// line in the first column is announced as selected and, when the grid has the focus,
/// as focused.
void AnnounceGridSelection(TIVirtualGrid &grid);

} // namespace qvb
