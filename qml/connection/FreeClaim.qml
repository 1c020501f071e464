import QtQuick

// The free-plan claim of the connection page: one claim at a time, and its outcome as a flash.
QtObject {
    id: freeClaim

    required property AuthHandler auth
    required property SubscribeHandler subscribeHandler
    // A claim waits for its answer. Its outcome counts only while it does: a sign-out during
    // the wait has already ended it.
    property bool inProgress: false

    signal loginRequested
    // The claim was granted; the handler refreshes the list itself.
    signal claimed
    signal flash(success: bool, title: string, message: string)

    function claim(): void {
        if (freeClaim.inProgress)
            return;
        if (!freeClaim.auth.isLoggedIn) {
            freeClaim.loginRequested();
            return;
        }
        freeClaim.inProgress = true;
        if (!freeClaim.subscribeHandler.claimFreeSubscription())
            freeClaim.inProgress = false;
    }

    function formatRemaining(seconds: real): string {
        const remaining = Math.max(0, seconds || 0);
        const totalMinutes = Math.max(1, Math.ceil(remaining / 60));
        const hours = Math.floor(totalMinutes / 60);
        const minutes = totalMinutes % 60;
        if (hours > 0 && minutes === 0)
            return Translations.t("free_plan_claim_wait_hours_only").arg(hours);
        if (hours > 0)
            return Translations.t("free_plan_claim_wait_hours").arg(hours).arg(minutes);
        return Translations.t("free_plan_claim_wait_minutes").arg(minutes);
    }

    readonly property Connections answers: Connections {
        target: freeClaim.subscribeHandler

        function onFreeSubscriptionClaimed(): void {
            if (!freeClaim.inProgress)
                return;
            freeClaim.inProgress = false;
            freeClaim.claimed();
            freeClaim.flash(true, Translations.t("free_plan_claimed_title"), Translations.t("free_plan_claimed_message"));
        }

        function onFreeSubscriptionClaimUnavailable(remainingSeconds: var): void {
            if (!freeClaim.inProgress)
                return;
            freeClaim.inProgress = false;
            freeClaim.flash(false, Translations.t("free_plan_claim_unavailable_title"), remainingSeconds > 0 ? freeClaim.formatRemaining(remainingSeconds) : Translations.t("free_plan_claim_unavailable"));
        }

        function onFreeSubscriptionClaimFailed(error: string, kind: int): void {
            if (!freeClaim.inProgress)
                return;
            freeClaim.inProgress = false;
            if (kind === Failure.ExpiredLogin)
                freeClaim.flash(false, Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"));
            else
                freeClaim.flash(false, Translations.t("free_plan_claim_failed_title"), Translations.translateError(error));
        }
    }
}
