/*
 * Records each box's text and question kind, then answers by the kind alone.
 */
#include "standprompter.h"

using namespace zuva;

MsgButton StandPrompter::message(MsgIcon, const QString&, const QString& text, MsgButtons buttons) {
    const AskedQuestion q = CurrentQuestion();
    texts << text;
    asked << q.kind;
    if (q.kind == Question::PlaceProbe && placeProbe) placeProbe(q.point);
    if (q.kind == Question::ProbeSilent && goOnWhenSilent >= 0)
        return goOnWhenSilent-- > 0 ? MsgYes : MsgNo;
    if (answers.contains(q.kind) && (buttons & answers[q.kind])) return answers[q.kind];
    for (MsgButton b : {MsgYes, MsgOk, MsgNo, MsgCancel})
        if (buttons & b) return b;
    return MsgOk;
}
