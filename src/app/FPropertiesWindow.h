// The properties of an entry: one caption and value a line, values selectable.
#pragma once

#include "app/UEntryProperties.h"

#include <QDialog>

class QFormLayout;

namespace qvb {

class TPropertiesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TPropertiesWindow(const TEntryProperties &properties, QWidget *parent = nullptr);

    /// The value shown beside `caption`, empty when there is no such line.
    QString ValueOf(const QString &caption) const;

private:
    QFormLayout *FForm = nullptr;
};

} // namespace qvb
