/*
 * Shows the guide's Markdown pages in one shared help window. ShowGuideTopic creates the window
 * when there is none, and ShowTopic turns a context id into a file URL whose fragment is the
 * heading's anchor. On each load the browser gives the headings their anchors, fits the pictures
 * and only then scrolls to the fragment.
 */
#include "shell/help_window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/help_topics.h"

namespace quelm {
namespace {

// Sole owner of the window; null before the first request and after CloseHelpWindow.
std::unique_ptr<THelpForm>& HelpWindow()
{
    static std::unique_ptr<THelpForm> window;
    return window;
}

QUrl TopicUrl(const std::filesystem::path& Guide, const HelpTopic& Topic)
{
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((Guide / Topic.Page).string()));
    // The length is passed because a string_view need not end in a null character.
    url.setFragment(QString::fromUtf8(Topic.Section.data(), static_cast<qsizetype>(Topic.Section.size())));
    return url;
}

}  // namespace

void AddHeadingAnchors(QTextDocument& Document)
{
    std::map<std::string, int> used;
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() <= 0) continue;
        std::string anchor = HeadingAnchor(block.text().trimmed().toStdString());
        // Repeated headings are numbered from the second on: three headings "Notes" get "notes",
        // "notes-1" and "notes-2".
        if (const int n = used[anchor]++; n > 0) anchor += "-" + std::to_string(n);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({QString::fromStdString(anchor)});
        // Merging adds the anchor and keeps the heading's own font and size, which setCharFormat
        // would replace.
        cursor.mergeCharFormat(format);
    }
}

void FitPictures(QTextDocument& Document, int MaxWidth)
{
    struct Picture {
        int position;
        QTextImageFormat format;
    };
    // Positions are gathered first because changing a format can rebuild the fragments being
    // iterated. Formatting moves no text, so the positions stay valid. Equal neighbouring pictures
    // can share a fragment, hence one entry per character.
    std::vector<Picture> pictures;
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    pictures.push_back({it.fragment().position() + i, it.fragment().charFormat().toImageFormat()});
    for (Picture& p : pictures) {
        // The size is worked out from the picture itself, not from the width set last time, so a
        // picture shrunk earlier grows again when the window widens. The resource may be an image
        // or undecoded bytes; one that yields no picture keeps its format.
        const QVariant data = Document.resource(QTextDocument::ImageResource, QUrl(p.format.name()));
        QImage picture = data.value<QImage>();
        if (picture.isNull() && data.canConvert<QByteArray>()) picture = QImage::fromData(data.toByteArray());
        if (picture.isNull()) continue;
        // A picture 1200 wide with MaxWidth 600 gets scale 0.5; one 300 wide stays at 1.0, as
        // pictures are never enlarged. The floor of 16 keeps the scale positive when the viewport
        // is tiny.
        const double scale = std::min(1.0, static_cast<double>(std::max(MaxWidth, 16)) / picture.width());
        p.format.setWidth(picture.width() * scale);
        p.format.setHeight(picture.height() * scale);
        QTextCursor cursor(&Document);
        cursor.setPosition(p.position);
        // A picture takes up one character, so exactly one is selected.
        cursor.setPosition(p.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
}

GuideBrowser::GuideBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName("GuideBrowser");
    // Anchors and picture sizes are set by editing the page: nothing to undo.
    document()->setUndoRedoEnabled(false);
    // Links within the guide open here; web addresses in the desktop's browser.
    setOpenExternalLinks(true);
}

void GuideBrowser::doSetSource(const QUrl& name, QTextDocument::ResourceType type)
{
    QTextBrowser::doSetSource(name, type);
    // Also when only the section changed: anchors set again are the same.
    AddHeadingAnchors(*document());
    FitPictures(*document(), PictureWidth());
    // The browser looked for the section before the headings had anchors.
    if (name.hasFragment()) scrollToAnchor(name.fragment());
}

void GuideBrowser::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    FitPictures(*document(), PictureWidth());
}

// A viewport of 640 with a margin of 4 gives 640 - 8 - 8 = 624. The result can be negative;
// FitPictures raises it to 16.
int GuideBrowser::PictureWidth() const { return viewport()->width() - 2 * static_cast<int>(document()->documentMargin()) - 8; }

THelpForm::THelpForm()
{
    setObjectName("HelpForm");
    setWindowTitle("QUELM Help");
    setWindowFlag(Qt::Window);
    // Reading the guide must not keep the program alive once its main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    ContentsButton.setObjectName("ContentsButton");
    ContentsButton.setText("&Contents");
    BackButton.setObjectName("BackButton");
    BackButton.setText("< &Back");
    BackButton.setEnabled(false);
    ForwardButton.setObjectName("ForwardButton");
    ForwardButton.setText("&Forward >");
    ForwardButton.setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&ContentsButton);
    buttons->addWidget(&BackButton);
    buttons->addWidget(&ForwardButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(&Browser, 1);

    connect(&ContentsButton, &QPushButton::clicked, this, [this] {
        // No guide folder is known until the first ShowTopic.
        if (!guide_.empty()) Browser.setSource(TopicUrl(guide_, FindHelpTopic(HelpId::Contents)));
    });
    connect(&BackButton, &QPushButton::clicked, &Browser, &QTextBrowser::backward);
    connect(&ForwardButton, &QPushButton::clicked, &Browser, &QTextBrowser::forward);
    // The browser's history switches the two buttons, which start disabled because there is no
    // history yet.
    connect(&Browser, &QTextBrowser::backwardAvailable, &BackButton, &QPushButton::setEnabled);
    connect(&Browser, &QTextBrowser::forwardAvailable, &ForwardButton, &QPushButton::setEnabled);

    QSize size = sizeHint();
    // Each side is limited by itself: on an available area of 1920 by 1000 the window opens at
    // most 1728 by 900.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

void THelpForm::ShowTopic(const std::filesystem::path& Guide, int Context)
{
    guide_ = Guide;
    // A modal window that asks for help would block every other window: the
    // help window becomes its transient, which a modal window lets through.
    winId();
    const QWidget* modal = QApplication::activeModalWidget();
    // Without the winId call above, windowHandle() could still be null here. When no modal window
    // is open, the null parent undoes the link from an earlier request.
    windowHandle()->setTransientParent(modal && modal != this ? modal->window()->windowHandle() : nullptr);
    Browser.setSource(TopicUrl(Guide, FindHelpTopic(Context)));
    show();
    // The window may already be open behind others, where show() alone would not bring it forward.
    raise();
    activateWindow();
}

// The reference holds until CloseHelpWindow. An open window is reused, so Back still leads to the
// pages read before.
THelpForm& ShowGuideTopic(const std::filesystem::path& Guide, int Context)
{
    std::unique_ptr<THelpForm>& window = HelpWindow();
    if (!window) window = std::make_unique<THelpForm>();
    window->ShowTopic(Guide, Context);
    return *window;
}

THelpForm* OpenHelpWindow() { return HelpWindow().get(); }

// Destroys the window, and with it the reading history; the next request builds a new one. An open
// window must be closed before the QApplication ends, since no widget may outlive it.
void CloseHelpWindow() { HelpWindow().reset(); }

}  // namespace quelm
