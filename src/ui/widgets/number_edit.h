#pragma once
// Numeric edit fields. Every typed character is checked as it arrives:
// NumberEditF lets a character through only if the whole text is still one
// number within its range, NumberEditI only digits and backspace (and a
// leading minus sign when signed). A rejected
// character restores the previous value, selects the whole text and drops the
// key presses already queued behind it. Edits that arrive another way (Delete,
// cut, paste from the menu, drag and drop, an input method's commit, undo)
// are undone when they would leave a text that is not a number of the
// field's kind, so a page never reads a value the user did not type.

#include <QLineEdit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

// What both fields share: the last text that was a number of the field's
// kind, the undoing of other edits, and the dropping of queued key presses.
class NumberEditBase : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEditBase(QWidget* parent = nullptr);

protected:
    virtual bool HoldsNumber() const = 0;
    // After a rejected character: key presses queued behind it were typed for
    // a text and selection that no longer exist.
    void DropQueuedKeys();
    bool DroppingKeys() const { return dropping_; }
    bool event(QEvent* e) override;

    bool typing_ = false;  // a key press is being handled by the field itself

private:
    void OnTextChanged();
    void OnTextEdited();
    void StopDropping() { dropping_ = false; }

    QString lastNumber_;
    bool dropping_ = false;
};

class NumberEditF : public NumberEditBase {
    Q_OBJECT
public:
    explicit NumberEditF(QWidget* parent = nullptr) : NumberEditBase(parent) {}

    void SetRange(float lower, float upper);
    // 0: one number within the range; 1: a number outside it; 2: not one number.
    int Verify() const;
    // The value when Verify() is 0, otherwise 0.
    float GetValue() const;
    // Outside the range: false and the text stays. Otherwise shows x with the
    // decimals seen so far (raised by x's own) and returns true.
    bool SetValue(float x);
    // Raises the decimals to those of x printed with "%G"; e.g. "%.3f".
    std::string GetFormat(float x);

    std::uint8_t Decimals() const { return decimals_; }
    float Lower() const { return lower_; }
    float Upper() const { return upper_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool HoldsNumber() const override { return Verify() == 0; }

private:
    std::uint8_t decimals_ = 0;
    float lower_ = std::numeric_limits<float>::lowest();
    float upper_ = std::numeric_limits<float>::max();
};

class NumberEditI : public NumberEditBase {
    Q_OBJECT
public:
    explicit NumberEditI(QWidget* parent = nullptr) : NumberEditBase(parent) {}

    std::pair<int, int> GetRange() const { return {lower_, upper_}; }
    void SetRange(int lower, int upper);
    // Leading digits of the text; 0 when there are none.
    int GetValue() const;
    // Outside the range: false and the text stays; otherwise shows n.
    bool SetValue(int n);
    // A signed field also takes a minus sign typed at its start.
    void SetSigned(bool on) { signed_ = on; }
    // False while the text is only the sign a negative number starts with,
    // which GetValue() reads as 0.
    bool HasDigits() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool HoldsNumber() const override;

private:
    int lower_ = 0;
    int upper_ = 512;
    bool signed_ = false;
};

// The character a key press types, as an edit field receives it: printable
// characters, backspace (8) and the control codes of the clipboard and undo
// shortcuts (Ctrl+A 1, C 3, V 22, X 24, Y 25, Z 26). Enter, Escape and Tab
// belong to the window, not the field; keys that type nothing give nullopt.
std::optional<char16_t> TypedCharacter(const QKeyEvent* event);
