#pragma once
// OutOfRangeDialog: the modeless list of parameters whose drive values lie outside
// their limits. It keeps its own copy of the messages. It never closes itself:
// OK, Escape and the close box ask its owner to destroy it (closeRequested).

#include <QDialog>
#include <string>
#include <vector>

class ParameterGrid;

class OutOfRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit OutOfRangeDialog(std::vector<std::u16string> messages, QWidget* parent = nullptr);

    void UpdateMessages(const std::vector<std::u16string>& messages);
    const std::vector<std::u16string>& Messages() const { return messages_; }
    ParameterGrid* Grid() const { return grid_; }

    void accept() override;
    void reject() override;

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillGrid();

    std::vector<std::u16string> messages_;
    ParameterGrid* grid_ = nullptr;
};
