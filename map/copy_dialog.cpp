/*
 * Builds a small fixed-size dialog whose choice is read from its radio buttons and whose close
 * code comes from done; it centres itself on the primary screen at each show event.
 */
#include "map/copy_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace quelm {

TCopyClipbd::TCopyClipbd(QWidget* parent) : QDialog(parent)
{
    setObjectName("CopyClipbd");
    setWindowTitle("Copy Results Image");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    GroupBox1.setObjectName("GroupBox1");
    BmpButt.setObjectName("BmpButt");
    EmfButt.setObjectName("EmfButt");
    OKButton.setObjectName("OKButton");
    CancelButton.setObjectName("CancelButton");
    EmfButt.setChecked(true);
    OKButton.setDefault(true);

    // The layouts make the controls children of their boxes; as members declared after GroupBox1,
    // the radio buttons are destroyed before it and leave it no child to delete.
    auto* group = new QVBoxLayout(&GroupBox1);
    group->addWidget(&BmpButt);
    group->addWidget(&EmfButt);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&OKButton);
    buttons->addWidget(&CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(&OKButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(&CancelButton, &QPushButton::clicked, this, [this] { done(2); });
}

// The inherited reject would close with 0.
void TCopyClipbd::reject() { done(2); }

void TCopyClipbd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace quelm
