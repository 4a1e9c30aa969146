<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>kestro::App</name>
    <message>
        <source>Are you sure, you want to unregister?</source>
        <translation>Voulez-vous vraiment annuler l&apos;enregistrement&#xa0;?</translation>
    </message>
    <message>
        <source>1 punch not yet sent will be deleted.</source>
        <translation>1 pointage non envoyé sera supprimé.</translation>
    </message>
    <message>
        <source>%1 punches not yet sent will be deleted.</source>
        <translation>%1 pointages non envoyés seront supprimés.</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Réenregistrer</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Quitter&#xa0;?</translation>
    </message>
    <message>
        <source>Do you want to close the program?</source>
        <translation>Voulez-vous fermer le programme&#xa0;?</translation>
    </message>
</context>
<context>
    <name>kestro::AttendancePanel</name>
    <message>
        <source>No Events</source>
        <translation>Aucun événement</translation>
    </message>
</context>
<context>
    <name>kestro::CameraPreviewPanel</name>
    <message>
        <source>Capture</source>
        <translation>Pointer</translation>
    </message>
</context>
<context>
    <name>kestro::FooterPanel</name>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>%1 waiting</source>
        <translation>%1 en attente</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Clock %1 behind</source>
        <translation>Horloge en retard de %1</translation>
    </message>
    <message>
        <source>Clock %1 ahead</source>
        <translation>Horloge en avance de %1</translation>
    </message>
    <message>
        <source>All Users</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>Network connected</source>
        <translation>Réseau connecté</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Pas de réseau</translation>
    </message>
    <message>
        <source>%1 unconfirmed</source>
        <translation>%1 non confirmés</translation>
    </message>
    <message>
        <source>%1 refused after saving</source>
        <translation>%1 refusés après enregistrement</translation>
    </message>
    <message>
        <source>Not encrypted</source>
        <translation>Non chiffré</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
</context>
<context>
    <name>kestro::HeaderPanel</name>
    <message>
        <source>Time</source>
        <translation>Heure</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Re-Register</source>
        <translation>Réenregistrer</translation>
    </message>
</context>
<context>
    <name>kestro::MainPanel</name>
    <message>
        <source>STAY FACE CAMERA</source>
        <translation>REGARDEZ LA CAMÉRA</translation>
    </message>
    <message>
        <source>RECENT EMPLOYEE ACTIVITY</source>
        <translation>ACTIVITÉ RÉCENTE</translation>
    </message>
</context>
<context>
    <name>kestro::Messages</name>
    <message>
        <source>The port after &apos;:&apos; must be a number from 1 to 65535.</source>
        <translation>Le port après &apos;:&apos; doit être un nombre de 1 à 65535.</translation>
    </message>
    <message>
        <source>Type the server&apos;s address, for example attendance.example.com:8443.</source>
        <translation>Saisissez l&apos;adresse du serveur, par exemple attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>An address has no spaces.</source>
        <translation>Une adresse ne contient pas d&apos;espaces.</translation>
    </message>
    <message>
        <source>An IPv6 address must be closed with &apos;]&apos;.</source>
        <translation>Une adresse IPv6 doit se fermer par &apos;]&apos;.</translation>
    </message>
    <message>
        <source>Use an address such as attendance.example.com:8443.</source>
        <translation>Utilisez une adresse comme attendance.example.com:8443.</translation>
    </message>
    <message>
        <source>Peripheral not ready!</source>
        <translation>Périphérique pas prêt&#xa0;!</translation>
    </message>
    <message>
        <source>User not found!</source>
        <translation>Utilisateur introuvable&#xa0;!</translation>
    </message>
    <message>
        <source>Failed to record the event!</source>
        <translation>Échec de l&apos;enregistrement&#xa0;!</translation>
    </message>
    <message>
        <source>Cannot connect to service! Please contact administrator.</source>
        <translation>Service injoignable&#xa0;! Contactez l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Modality not supported!</source>
        <translation>Modalité non prise en charge&#xa0;!</translation>
    </message>
    <message>
        <source>Device not registered! Please contact administrator.</source>
        <translation>Appareil non enregistré&#xa0;! Contactez l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Time difference detected! Check device time settings.</source>
        <translation>Écart d&apos;heure détecté&#xa0;! Vérifiez l&apos;heure de l&apos;appareil.</translation>
    </message>
    <message>
        <source>No templates enrolled!</source>
        <translation>Aucun modèle enregistré&#xa0;!</translation>
    </message>
    <message>
        <source>No shifts available! Please contact administrator.</source>
        <translation>Aucun horaire disponible&#xa0;! Contactez l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Attendance time is restricted!</source>
        <translation>Horaire de pointage restreint&#xa0;!</translation>
    </message>
    <message>
        <source>User not allowed to use this device!</source>
        <translation>Utilisateur non autorisé sur cet appareil&#xa0;!</translation>
    </message>
    <message>
        <source>Customer blocked!</source>
        <translation>Client bloqué&#xa0;!</translation>
    </message>
    <message>
        <source>Location restricted!</source>
        <translation>Lieu restreint&#xa0;!</translation>
    </message>
    <message>
        <source>Licensing issues in server! Please contact administrator</source>
        <translation>Problème de licence sur le serveur&#xa0;! Contactez l&apos;administrateur</translation>
    </message>
    <message>
        <source>Already checked in</source>
        <translation>Arrivée déjà pointée</translation>
    </message>
    <message>
        <source>Already checked out!</source>
        <translation>Départ déjà pointé&#xa0;!</translation>
    </message>
    <message>
        <source>Device blocked! Please contact administrator.</source>
        <translation>Appareil bloqué&#xa0;! Contactez l&apos;administrateur.</translation>
    </message>
    <message>
        <source>User not allowed to Checkin while on Restricted Leave!</source>
        <translation>Pointage d&apos;arrivée interdit pendant un congé restreint&#xa0;!</translation>
    </message>
    <message>
        <source>Matching with multiple users. Please contact administrator</source>
        <translation>Correspond à plusieurs utilisateurs. Contactez l&apos;administrateur</translation>
    </message>
    <message>
        <source>Liveness failed!</source>
        <translation>Détection du vivant échouée&#xa0;!</translation>
    </message>
    <message>
        <source>Identify with mask is not enabled!</source>
        <translation>L&apos;identification avec masque n&apos;est pas activée&#xa0;!</translation>
    </message>
    <message>
        <source>Failed to identify! Try again.</source>
        <translation>Non identifié&#xa0;! Réessayez.</translation>
    </message>
    <message>
        <source>Failed to identify! Try with different lighting.</source>
        <translation>Non identifié&#xa0;! Essayez avec un autre éclairage.</translation>
    </message>
    <message>
        <source>No faces found! Try again.</source>
        <translation>Aucun visage trouvé&#xa0;! Réessayez.</translation>
    </message>
    <message>
        <source>License issues in server! Please contact administrator.</source>
        <translation>Problème de licence sur le serveur&#xa0;! Contactez l&apos;administrateur.</translation>
    </message>
    <message>
        <source>Failed to identify! Capture with enough lighting.</source>
        <translation>Non identifié&#xa0;! Pointez avec assez de lumière.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Cannot connect ot server!</source>
        <translation>Connexion au serveur impossible&#xa0;!</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Enregistré</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent when the server is back</source>
        <translation>Pas encore confirmé&#xa0;: envoi dès le retour du serveur</translation>
    </message>
    <message>
        <source>Not yet confirmed: it will be sent if the server is back before the kiosk restarts</source>
        <translation>Pas encore confirmé&#xa0;: envoi si le serveur revient avant le redémarrage</translation>
    </message>
    <message>
        <source>Check-in</source>
        <translation>Arrivée</translation>
    </message>
    <message>
        <source>Check-out</source>
        <translation>Départ</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>Accès</translation>
    </message>
    <message>
        <source>Look at the camera</source>
        <translation>Regardez la caméra</translation>
    </message>
    <message>
        <source>One person at a time</source>
        <translation>Une personne à la fois</translation>
    </message>
    <message>
        <source>Come closer</source>
        <translation>Approchez-vous</translation>
    </message>
    <message>
        <source>Move to the centre</source>
        <translation>Placez-vous au centre</translation>
    </message>
    <message>
        <source>More light, please</source>
        <translation>Plus de lumière, SVP</translation>
    </message>
    <message>
        <source>Hold still</source>
        <translation>Ne bougez plus</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Vérification…</translation>
    </message>
    <message>
        <source>Done – you may step away</source>
        <translation>C&apos;est fait – vous pouvez partir</translation>
    </message>
    <message>
        <source>Camera Disabled!</source>
        <translation>Caméra désactivée&#xa0;!</translation>
    </message>
    <message>
        <source>Camera not available!</source>
        <translation>Caméra indisponible&#xa0;!</translation>
    </message>
    <message>
        <source>Invalid URL!</source>
        <translation>Adresse invalide&#xa0;!</translation>
    </message>
    <message>
        <source>Connection timeout!</source>
        <translation>Délai de connexion dépassé&#xa0;!</translation>
    </message>
    <message>
        <source>Cannot connect to server!</source>
        <translation>Connexion au serveur impossible&#xa0;!</translation>
    </message>
    <message>
        <source>Invalid Token!</source>
        <translation>Code invalide&#xa0;!</translation>
    </message>
    <message>
        <source>Invalid Device!</source>
        <translation>Appareil invalide&#xa0;!</translation>
    </message>
    <message>
        <source>Failed to register!</source>
        <translation>Échec de l&apos;enregistrement&#xa0;!</translation>
    </message>
    <message>
        <source>The server is busy. Please try again.</source>
        <translation>Le serveur est occupé. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. It is kept for the administrator to check.</source>
        <translation>Votre pointage a peut-être été enregistré. Il est conservé pour vérification par l’administrateur.</translation>
    </message>
    <message>
        <source>Your punch may have been recorded. Please ask the administrator to check.</source>
        <translation>Votre pointage a peut-être été enregistré. Demandez à l’administrateur de vérifier.</translation>
    </message>
    <message>
        <source>An address holds no user name or password.</source>
        <translation>Une adresse ne contient ni nom d&apos;utilisateur ni mot de passe.</translation>
    </message>
    <message>
        <source>The address must start with https://.</source>
        <translation>L&apos;adresse doit commencer par https://.</translation>
    </message>
    <message>
        <source>This kiosk only talks HTTPS: use an https:// address.</source>
        <translation>Cette borne ne parle que HTTPS : utilisez une adresse https://.</translation>
    </message>
</context>
<context>
    <name>kestro::NoticeStrip</name>
    <message>
        <source>QR code of %1</source>
        <translation>Code QR de %1</translation>
    </message>
</context>
<context>
    <name>kestro::OperatorCodeDialog</name>
    <message>
        <source>Enter the operator code.</source>
        <translation>Saisissez le code opérateur.</translation>
    </message>
    <message>
        <source>Operator code</source>
        <translation>Code opérateur</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Wrong code. Try again in %1 s.</source>
        <translation>Code erroné. Réessayez dans %1 s.</translation>
    </message>
    <message>
        <source>Wrong code.</source>
        <translation>Code erroné.</translation>
    </message>
</context>
<context>
    <name>kestro::PreviewView</name>
    <message>
        <source>Camera picture</source>
        <translation>Image de la caméra</translation>
    </message>
    <message>
        <source>The camera&apos;s live picture</source>
        <translation>L&apos;image en direct de la caméra</translation>
    </message>
</context>
<context>
    <name>kestro::QRCodePopup</name>
    <message>
        <source>QR Code Scanner</source>
        <translation>Lecteur de code QR</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Hold the QR code up to the camera</source>
        <translation>Présentez le code QR à la caméra</translation>
    </message>
</context>
<context>
    <name>kestro::QuestionDialog</name>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
</context>
<context>
    <name>kestro::RegisterDevicePanel</name>
    <message>
        <source>Register device</source>
        <translation>Enregistrer l&apos;appareil</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Wrong token. Try again in %1 s.</source>
        <translation>Jeton incorrect. Réessayez dans %1 s.</translation>
    </message>
</context>
<context>
    <name>kestro::ResultView</name>
    <message>
        <source>Unknown person</source>
        <translation>Personne inconnue</translation>
    </message>
</context>
<context>
    <name>kestro::TokenWindow</name>
    <message>
        <source>or</source>
        <translation>ou</translation>
    </message>
    <message>
        <source>Your company administrator should have emailed you the device registration token. If not, request it from them.</source>
        <translation>L&apos;administrateur de votre entreprise a dû vous envoyer par e-mail le code d&apos;enregistrement de l&apos;appareil. Sinon, demandez-le-lui.</translation>
    </message>
    <message>
        <source>Scan QR</source>
        <translation>Scanner le QR</translation>
    </message>
    <message>
        <source>Token</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>To create an account visit &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</source>
        <translation>Pour créer un compte, allez sur &lt;a href=&quot;%1&quot; style=&quot;color: %2; text-decoration: none;&quot;&gt;kestro-attend.example&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>kestro::URLWindow</name>
    <message>
        <source>If your device is connected to the network, simply tap &apos;Search server URL.&apos; If not, enter it manually.</source>
        <translation>Si l&apos;appareil est connecté au réseau, touchez «&#xa0;Chercher le serveur&#xa0;». Sinon, saisissez l&apos;adresse.</translation>
    </message>
    <message>
        <source>Hostname</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>The server&apos;s address, for example attendance.example.com:8443</source>
        <translation>L&apos;adresse du serveur, par exemple attendance.example.com:8443</translation>
    </message>
    <message>
        <source>Search service URL</source>
        <translation>Chercher le serveur</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Found by the network search: %1</source>
        <translation>Trouvé sur le réseau&#xa0;: %1</translation>
    </message>
</context>
</TS>
