/*
 * Turns a request for a hosted page into a web-authentication session and translates the outcome
 * into the errors the federated client expects. The session is created first, because its redirect
 * URI has to be part of the page's URL, then given a window, and started last. Its callback
 * reports either the callback URL or a translated error.
 */
#include "app/domain/account/federated/WebAuthenticationSessionPresenter.h"

#include "platform/aws/ServiceConfiguration.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/web/WebAuthenticationSession.h"

namespace orv {

void WebAuthenticationSessionPresenter::present(aws::WebAuthenticationRequest request,
                                                Completion completion) {
    using web::WebAuthenticationSession;
    // The session lives until it has reported: its completion lets go of it.
    auto holder = std::make_shared<std::shared_ptr<WebAuthenticationSession>>();
    auto session = WebAuthenticationSession::sessionWithCallbackURI(
        request.configuredRedirectURI,
        [holder, completion](const std::optional<std::string>& callbackURL,
                             const std::optional<fnd::Error>& error) {
            // Session, callback and holder keep one another alive; emptying the holder breaks that
            // ring.
            holder->reset();
            if (!error) return completion(callbackURL, std::nullopt);
            // Domain and code must both match for a cancel; other errors become kErrorFailed, with
            // the original attached.
            const bool canceled = error->domain == WebAuthenticationSession::kErrorDomain &&
                                  error->code == WebAuthenticationSession::kErrorCanceledLogin;
            completion(std::nullopt,
                       fnd::Error(aws::WebAuthenticationErrors::kErrorDomain,
                                  canceled ? aws::WebAuthenticationErrors::kErrorCanceled
                                           : aws::WebAuthenticationErrors::kErrorFailed,
                                  {{fnd::kLocalizedDescriptionKey,
                                    fnd::Value(error->localizedDescription())}},
                                  *error));
        },
        aws::ServiceEndpoint::cloudServices().trustedCertificatesFile);
    *holder = session;
    // The cast is unchecked, so the anchor must really be a ui::Window.
    std::shared_ptr<ui::Window> window =
        std::static_pointer_cast<ui::Window>(request.presentationAnchor);
    // If the application has no windows either, the pointer stays null and is passed on so.
    if (!window) {
        const auto& windows = ui::Application::sharedApplication()->windows();
        if (!windows.empty()) window = windows.front();
    }
    session->setPresentationWindow(window);
    const std::string redirect = session->redirectURI();
    // Without a listener the session fails at its start, which reports through the completion.
    session->start(request.startURL(redirect.empty() ? request.configuredRedirectURI : redirect));
}

}  // namespace orv
