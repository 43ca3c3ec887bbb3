#pragma once

#include <QString>
#include <QValidator>

namespace app {

// Whether the code point `c` belongs to one of the CharClasses in `classes`. Control characters
// belong to none of them.
bool CharAllowed(char32_t c, int classes);

// Keeps an edit box to its character classes and length limit. Typed, pasted, dropped and
// input-method text all pass through validate(), which drops the characters outside the classes
// and then, when the text is too long, the newest characters before the cursor.
class CharClassValidator : public QValidator {
    Q_OBJECT
  public:
    CharClassValidator(int classes, int lengthLimit, QObject* parent);
    State validate(QString& input, int& pos) const override;

  private:
    int classes_;
    int lengthLimit_;
};

}  // namespace app
