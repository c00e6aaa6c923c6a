#pragma once
// PageBase: the base of the main window and of every page.
//
// How a page is built on it:
//   class ExamplePage : public PageBase {
//   public:
//       explicit ExamplePage(QWidget* parent = nullptr) : PageBase(parent) {
//           SetDesignSize(424, 292);              // the figures the rectangles use
//           auto* b = new QPushButton(u"..."_s, this);
//           AddControl(b, 1107, 10, 20, 60, 14);  // objectName "1107", mode 6
//       }
//       void EnterPage() override;  // the page became the visible tab
//       void LeavePage() override;  // the page was hidden (also called when it
//                                   // was not visible: must be harmless then)
//   };
// Optional overrides: OnMenuConnect() (the menu connected while the page is
// shown) and FinishLinkUse() (wait for a worker's running request before the
// link is closed by a disconnect or at exit).
// Controls are direct children of the page, created in code, each with its
// control id as objectName so tests find them (findChild<QPushButton*>("1107")).
// On every resize each table entry is placed from its design rectangle: with
// mode 6 (the usual one) a rectangle scales with client size / design size, so
// at exactly the design size (in pixels) a control sits at its table rectangle.
// Entries whose control does not exist are skipped. Message boxes and file
// dialogs go through ThePrompter() (widgets/prompter.h), never directly.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "math/layout_table.h"

class PageBase : public QWidget {
    Q_OBJECT
public:
    explicit PageBase(QWidget* parent = nullptr);

    // Called by the main window when the page is shown as a tab / hidden.
    virtual void EnterPage() {}
    virtual void LeavePage() {}
    // "连接伺服" from the menu while this page is the visible tab, for pages
    // whose answer is less than a full EnterPage (waveform, vibration).
    virtual void OnMenuConnect() {}
    // Returns only when no transfer of this page (or its worker) is running;
    // called before the link is closed.
    virtual void FinishLinkUse() {}

    void SetDesignSize(int width, int height);
    int DesignWidth() const { return designWidth_; }
    int DesignHeight() const { return designHeight_; }
    void SetLayoutTable(std::vector<layout::LayoutEntry> table);
    const std::vector<layout::LayoutEntry>& LayoutTable() const { return table_; }
    void AddLayout(int id, int x, int y, int width, int height, int mode = 6, int percent = 100);
    // Names the control by its id and registers its design rectangle (mode 6).
    void AddControl(QWidget* control, int id, int x, int y, int width, int height);
    void SetLayoutEnabled(bool on) { layoutEnabled_ = on; }
    // Top-level windows only: start covering the whole screen.
    void SetFullScreenStart(bool on) { fullScreenStart_ = on; }

    // The direct child whose objectName is the id, or nullptr.
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }

    // Places every table entry for the current client size.
    void Relayout();

    // While a command of this page runs on the link, its controls are
    // disabled and the cursor says so; the rest of the window goes on.
    void SetBusy(bool busy);
    bool Busy() const { return busy_; }
    // A field written as the user leaves it: the page goes on taking input
    // while the drive answers, and only the cursor says that it has not yet.
    void AddFieldWork(int delta);
    // Last client size seen by a re-layout.
    QSize ClientSize() const { return clientSize_; }

protected:
    // The part of the widget the table's rectangles refer to.
    virtual QRect ClientArea() const { return rect(); }
    // A control that keeps working while the page is busy (a progress bar).
    virtual bool StaysEnabledWhenBusy(const QWidget* control) const;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowWaitCursor();
    std::vector<layout::LayoutEntry> table_;
    int designWidth_ = 0;
    int designHeight_ = 0;
    bool layoutEnabled_ = true;
    bool fullScreenStart_ = true;
    bool shownOnce_ = false;
    bool busy_ = false;
    int fieldWork_ = 0;
    std::vector<QPointer<QWidget>> disabledByBusy_;  // only these come back
    QSize clientSize_;
};
