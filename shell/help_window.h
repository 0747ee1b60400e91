#pragma once
// The help window: the user guide's Markdown pages with their links and
// pictures, opened at the page and section of a help context id. One window
// serves the whole program; it stays usable while a modal window that asked
// for help is open, and it never keeps the program running by itself.
#include <filesystem>

#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>

class QTextDocument;

namespace quelm {

// Gives every heading of Document the anchor HeadingAnchor makes of its text,
// so that links to "page.md#section" land on the heading, as they do where
// Markdown is shown on the web.
void AddHeadingAnchors(QTextDocument& Document);

// Shows pictures no wider than the page (less a margin), scaled down with
// their proportions kept; narrower ones at their own size.
void FitPictures(QTextDocument& Document, int MaxWidth);

class GuideBrowser final : public QTextBrowser {
public:
    explicit GuideBrowser(QWidget* parent = nullptr);

protected:
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int PictureWidth() const;
};

class THelpForm final : public QWidget {
public:
    THelpForm();
    QSize sizeHint() const override { return {900, 700}; }

    // Shows Guide's page and section of Context (the contents for an id
    // without a topic) and brings the window to the front.
    void ShowTopic(const std::filesystem::path& Guide, int Context);

    QPushButton ContentsButton, BackButton, ForwardButton;
    GuideBrowser Browser;

private:
    std::filesystem::path guide_;
};

// The program's help window, made on the first request, at Context's topic.
THelpForm& ShowGuideTopic(const std::filesystem::path& Guide, int Context);
// The help window when one has been made, else null.
THelpForm* OpenHelpWindow();
// Closes and destroys the help window; the program does so before it ends.
void CloseHelpWindow();

}  // namespace quelm
