/*
 * Follows one bank's Salt Edge connect from the addresses its web page visits to an accepted or
 * refused connection. didHandleRequestUrl reads an address and either cancels, has the provider
 * fetch the connection, or notes where the user is. The fetched connection comes back on the main
 * queue through receiveConnection, and errors through failedCreateConnection. The start date must
 * be set by then, because a connection is accepted only if its last attempt is newer. Ending the
 * connect takes this model off the provider as its delegate before the bank is continued or
 * cancelled there.
 */
#include "app/features/banking/saltedge/OBSaltedgeBaseLoginViewModel.h"

#include <array>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/text/OVURLQuery.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAttempt.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLComponents.h"

namespace orv {

namespace {

constexpr const char* kDidHandle = "didHandleRequestUrl(url:)";

// Null when the connection has no Salt Edge part of this class or that part has no attempt; the
// date checks below then refuse the connection.
std::shared_ptr<OVSaltedgeAttempt> lastAttemptOf(const OVAPIOnlineBankingConnection& connection) {
    const auto saltedge =
        std::dynamic_pointer_cast<OVSaltedgeConnection>(connection.saltedgeConnection);
    return saltedge ? saltedge->lastAttempt() : nullptr;
}

}  // namespace

OBSaltedgeBaseLoginViewModel::OBSaltedgeBaseLoginViewModel(
    BankPtr bank, std::shared_ptr<OBConfigurationManager> obConfigurationManager,
    ProviderPtr provider, const std::shared_ptr<OBSaltedgeLoginViewModelDelegate>& delegate)
    : delegate_(delegate),
      bank_(std::move(bank)),
      obConfigurationManager_(std::move(obConfigurationManager)),
      provider_(std::move(provider)) {}

OBSaltedgeBaseLoginViewModel::~OBSaltedgeBaseLoginViewModel() = default;

void OBSaltedgeBaseLoginViewModel::setLoginViewModelUIDelegate(
    std::weak_ptr<OBSaltedgeLoginViewModelUIDelegate> delegate) {
    // The base class gets the same screen under its own interface, so both have to be set
    // together. Neither assignment here keeps the screen alive, and one already gone reaches the
    // base as an empty pointer.
    loginViewModelUIDelegate_ = delegate;
    setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate>(delegate.lock()));
}

// MARK: Operations

void OBSaltedgeBaseLoginViewModel::startConnect() {
    // An attempt dated at or before this moment does not count for this connect.
    moveStartDate();
}

// The checks run in order and the first match ends the handling: an address with both error_class
// and connection_id cancels and fetches nothing. One that matches none of the first three can only
// change linkWasClicked_.
void OBSaltedgeBaseLoginViewModel::didHandleRequestUrl(const std::string& url) {
    OVLogServiceFacade::logInfoWithMethodName(kDidHandle, __LINE__,
                                              "didHandleRequestUrl: " + loggedUrl(url));
    // An address whose query cannot be read counts as one without parameters and goes on to the
    // scheme check.
    const auto query =
        OVURLQuery::queryParameters(url).value_or(std::map<std::string, std::string>{});
    if (const auto found = query.find("error_class"); found != query.end()) {
        OVLogServiceFacade::logWarnWithMethodName(
            kDidHandle, __LINE__,
            "Received error during connecting to the bank. Error class = '" + found->second + "'");
        cancelConnect();
        return;
    }
    if (const auto found = query.find("connection_id"); found != query.end()) {
        // The page has done its part once an id is known, so its loading stops and the activity
        // indicator covers the fetch.
        if (auto screen = loginViewModelUIDelegate()) {
            screen->stopLoading();
        }
        startActivity();
        if (provider_) {
            // Fetched by id, the connection is answered through the two OBConnectionDelegate
            // methods below.
            provider_->fetchConnectionFirstAttempt(std::optional<std::string>(found->second),
                                                   asConnectionDelegate());
        }
        return;
    }
    const auto components = fnd::URLComponents::componentsWithString(url);
    const auto scheme = components ? components->scheme() : std::nullopt;
    // The provider's own scheme without an id: the connection is looked up by the bank instead,
    // and answered through a callback.
    if (scheme && provider_ && *scheme == provider_->customUrlScheme()) {
        // A legal document was opened from the page, so this address leaves the document and does
        // not finish the connect. The page steps back if it can, and the flag stays set until
        // "/connect/start" is visited; with nothing to go back to, the connect is cancelled.
        if (linkWasClicked_) {
            auto screen = loginViewModelUIDelegate();
            if (screen && screen->canGoBack()) {
                screen->goBack();
                return;
            }
            linkWasClicked_ = false;
            cancelConnect();
            return;
        }
        // Held weakly, since the fetch may outlast the model; an answer that comes after it is
        // dropped.
        std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
        provider_->fetchConnectionFirstAttempt(
            bank_, [weak](const ConnectionPtr& connection, const std::optional<fnd::Error>& error) {
                fnd::DispatchQueue::main().async([weak, connection, error] {
                    auto model = weak.lock();
                    if (!model) {
                        return;
                    }
                    // The error is looked at first: a connection that comes with one is ignored.
                    if (error) {
                        model->failedCreateConnection(*error);
                    } else if (connection) {
                        model->receiveConnection(connection);
                    }
                });
            });
        return;
    }
    // The document words may stand anywhere in the address and are tried first; the start page
    // needs exactly its path, so "/connect/start/x" leaves the flag as it was.
    if (isLegalDocumentUrl(url)) {
        linkWasClicked_ = true;
    } else if (components && components->path() == "/connect/start") {
        linkWasClicked_ = false;
    }
}

void OBSaltedgeBaseLoginViewModel::cancelConnect() {
    // Cleared before the provider cancels, so that nothing it reports through the delegate while
    // cancelling comes back here as a result.
    clearConnectionDelegate();
    if (provider_) {
        provider_->cancelConnectBankWithBank(bank_);
    }
    sendDidCancel();
}

// An attempt not updated since the start is taken as a cancel in the page. The comparison is
// strict: with a start at 100, an update at 100 is a cancel and one at 101 is not. A missing
// attempt, update date or start date counts as a cancel too.
bool OBSaltedgeBaseLoginViewModel::isCancelDidPress(
    const OVAPIOnlineBankingConnection& connection) {
    const auto attempt = lastAttemptOf(connection);
    const bool updatedAfterStart =
        attempt && attempt->updatedAt() && startDate_ && *startDate_ < *attempt->updatedAt();
    if (updatedAfterStart) {
        return false;
    }
    OVLogServiceFacade::obLogWarnWithMethodName(
        "isCancelDidPress(connection:)", __LINE__,
        "Did tap cancel on web view! Stop work with connection");
    return true;
}

bool OBSaltedgeBaseLoginViewModel::isSuccessFinishedConnection(
    const OVAPIOnlineBankingConnection& connection) {
    if (isCancelDidPress(connection)) {
        return false;
    }
    const auto attempt = lastAttemptOf(connection);
    // An update alone is not enough, the success must be newer as well: started at 100, updated at
    // 130 but succeeded at 90, or not at all, is refused.
    if (attempt && attempt->successAt() && startDate_ && *startDate_ < *attempt->successAt()) {
        return true;
    }
    OVLogServiceFacade::obLogWarnWithMethodName("isSuccessFinishedConnection(connection:)",
                                                __LINE__, "Connection does not succeed!");
    return false;
}

void OBSaltedgeBaseLoginViewModel::successCreateConnection(const ConnectionPtr& connection) {
    // A missing or unfinished connection ends as a cancel, not as a failure: the delegate hears of
    // the cancel and no alert is shown.
    if (!connection || !isSuccessFinishedConnection(*connection)) {
        cancelConnect();
        return;
    }
    // Looked up before the bank is continued, because the provider needs the profile for that and
    // a refusal must come first.
    const auto profile = openProfile();
    if (!profile) {
        // The accepted connection would belong to no profile: refused like an unknown one.
        failedCreateConnection(
            OBPartnersProviderError(OBPartnersProviderError::Case::connectionNotFound).error());
        return;
    }
    setSuccessFinished();
    clearConnectionDelegate();
    if (provider_) {
        provider_->continueConnectBankWithBank(bank_, profile);
    }
    // The next step waits for a later turn of the main queue, after the current call has returned;
    // if the model is gone by then, nothing opens.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak] {
        auto model = weak.lock();
        if (!model) {
            return;
        }
        const auto owner = model->delegate();
        // Just one side moves on: a delegate that takes this optional call decides what follows,
        // otherwise the screen opens the account list.
        if (owner && owner->respondsToDidFinishCreateConnection()) {
            owner->obLoginViewModelDidFinishCreateConnection(*model);
        } else if (auto screen = model->loginViewModelUIDelegate()) {
            screen->performAccountList();
        }
    });
}

// Clears and cancels as cancelConnect does, but does not report a cancel at once. A delegate that
// takes failures gets the error alone; for others an alert shows it, and its Ok reports the
// cancel.
void OBSaltedgeBaseLoginViewModel::failedCreateConnection(const fnd::Error& error) {
    clearConnectionDelegate();
    if (provider_) {
        provider_->cancelConnectBankWithBank(bank_);
    }
    const auto owner = delegate();
    if (owner && owner->respondsToDidFailCreateConnection()) {
        owner->obLoginViewModelDidFailCreateConnection(*this, error);
        return;
    }
    showFailureAlert(error);
}

// MARK: OBConnectionDelegate

void OBSaltedgeBaseLoginViewModel::successCreateConnectionWithConnection(
    const ConnectionPtr& connection) {
    // Moved to the main queue because handling the connection ends in calls to the screen.
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, connection] {
        if (auto model = weak.lock()) {
            model->receiveConnection(connection);
        }
    });
}

void OBSaltedgeBaseLoginViewModel::failedCreateConnectionWithError(const fnd::Error& error) {
    std::weak_ptr<OBSaltedgeBaseLoginViewModel> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, error] {
        if (auto model = weak.lock()) {
            model->failedCreateConnection(error);
        }
    });
}

// Both ways of fetching meet here. The banks are compared only when the connection names a
// provider and a bank is set; otherwise, and for a null connection, successCreateConnection
// decides.
void OBSaltedgeBaseLoginViewModel::receiveConnection(const ConnectionPtr& connection) {
    if (connection && connection->providerCode && bank_ &&
        *connection->providerCode != bank_->bankCode()) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            "successCreateConnection(connection:)", __LINE__,
            "The connection belongs to another bank: " + *connection->providerCode);
        // The provider may have cached the connection under its own bank: forget it there too.
        if (provider_) {
            // The bank is built from the connection's own code, with the code as its name if none
            // came, and the chosen bank's source. The failure below then cancels the chosen bank,
            // so both are let go.
            provider_->cancelConnectBankWithBank(banking::OBBank::bankWithBankCode(
                *connection->providerCode,
                connection->providerName.value_or(*connection->providerCode), bank_->source()));
        }
        failedWithForeignConnection(
            OBPartnersProviderError(OBPartnersProviderError::Case::connectionNotFound).error());
        return;
    }
    successCreateConnection(connection);
}

void OBSaltedgeBaseLoginViewModel::failedWithForeignConnection(const fnd::Error& error) {
    failedCreateConnection(error);
}

// MARK: Helpers

std::string OBSaltedgeBaseLoginViewModel::loggedUrl(const std::string& url) {
    // Cut before decoding, so the query with its connection id stays out of the log and an encoded
    // "?" does not count as the cut: "/a%20b?connection_id=7" becomes "/a b". An address that
    // cannot be decoded is logged as empty.
    const std::string bare = url.substr(0, url.find_first_of("?#"));
    return fnd::URLComponents::removingPercentEncoding(bare).value_or("");
}

bool OBSaltedgeBaseLoginViewModel::isLegalDocumentUrl(const std::string& url) {
    static constexpr std::array<const char*, 4> kWords = {
        "dashboard_privacy_policy", "dashboard_terms_of_service", "end_user_license_terms",
        "terms_of_service_general"};
    for (const char* word : kWords) {
        if (url.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The model must already be owned by a shared_ptr, or shared_from_this throws; so this cannot be
// called from the constructor.
std::shared_ptr<OBConnectionDelegate> OBSaltedgeBaseLoginViewModel::asConnectionDelegate() {
    return std::static_pointer_cast<OBConnectionDelegate>(
        std::static_pointer_cast<OBSaltedgeBaseLoginViewModel>(shared_from_this()));
}

std::shared_ptr<OBCommonProvidersLogic> OBSaltedgeBaseLoginViewModel::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

// A source that was set has the last word, even when it returns null; the shared account list is
// asked only without one, and an account of another class gives null.
OBSaltedgeBaseLoginViewModel::ProfilePtr OBSaltedgeBaseLoginViewModel::openProfile() const {
    if (openProfile_) {
        return openProfile_();
    }
    const auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
}

void OBSaltedgeBaseLoginViewModel::moveStartDate() {
    startDate_ = fnd::Date::now();
}

void OBSaltedgeBaseLoginViewModel::clearConnectionDelegate() {
    if (provider_) {
        provider_->setConnectionDelegate(nullptr);
    }
}

void OBSaltedgeBaseLoginViewModel::sendDidCancel() {
    if (const auto owner = delegate()) {
        owner->loginViewControllerDidCancel();
    }
}

void OBSaltedgeBaseLoginViewModel::startActivity() {
    if (auto screen = loginViewModelUIDelegate()) {
        screen->baseViewModelUIDelegateStartActivity();
    }
}

void OBSaltedgeBaseLoginViewModel::stopActivity() {
    if (auto screen = loginViewModelUIDelegate()) {
        screen->baseViewModelUIDelegateStopActivity();
    }
}

void OBSaltedgeBaseLoginViewModel::showFailureAlert(const fnd::Error& error) {
    auto alert = std::make_shared<OVAlertModel>(std::nullopt, error.localizedDescription(),
                                                OVAlertModel::Alert);
    // The Ok action holds just the delegate, weakly: it still reports the cancel when the model is
    // gone and keeps neither of them alive.
    std::weak_ptr<OBSaltedgeLoginViewModelDelegate> owner = delegate_;
    alert->addAction(std::make_shared<OVAlertAction>(
        "Ok", OVAlertAction::Default, [owner](const OVAlertAction&) {
            if (auto delegate = owner.lock()) {
                delegate->loginViewControllerDidCancel();
            }
        }));
    stopActivity();
    if (auto screen = loginViewModelUIDelegate()) {
        screen->baseViewModelUIDelegateShowAlert(alert);
    }
}

}  // namespace orv
