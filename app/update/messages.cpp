/*
 * Defines every message box text of the handlers, each with a caption, an icon and buttons that
 * default to OK. ShowMessage appends the caller's suffix to the text, converts text and caption to
 * Windows-1252 and shows them through Dialogs(), returning the user's answer. Texts that take a
 * suffix end with ": " or a space so the suffix follows as part of the sentence.
 */
#include "app/update/messages.h"

#include "platform/text.h"

namespace duz::app {

const MessageText kMsgPathWithoutInstallation{
    "Le chemin que vous avez choisis ne contient aucune installation ! Veuillez SVP choisir le chemin de "
    "l'installation de votre logiciel.",
    "Erreur de chemin", MsgIcon::Warning};

// Ends with "support technique : " so the appended support address reads as the end of the
// sentence.
const MessageText kMsgPackageMissing{
    "Attention, le fichier de package de l'DuZired \"swfnbfp.fip\" est introuvable. Veuillez SVP contacter le "
    "support technique : ",
    "Erreur Fatale, manque de fichier", MsgIcon::Error};

const MessageText kMsgApplicationRunning{
    "Attention, l'application \"Quorvel\" dont vous voulez la mettre à jour est en cours d'execution. Veuillez "
    "SVP quitter cette dernière pour pouvoir continuer.",
    "Erreur de mise à jour", MsgIcon::Warning};

// The only confirmation besides the exit one; the answer comes back through ShowMessage's result.
const MessageText kMsgConfirmUpdate{"Etes vous sur de vouloir Appliquer la mise à jour ?",
                                    "Confirmation de Mise à jour", MsgIcon::Warning, MsgButtons::OKCancel};

const MessageText kMsgApplicationNotFound{
    "Attention, le chemin d'installation de l'application choisis ne contiens aucune installation de logiciel. "
    "Veuillez svp vérifier le chemin d'installation de l'application.",
    "Erreur, application introuvable", MsgIcon::Error};

// Same ending as the missing-package text: the caller's suffix completes it.
const MessageText kMsgIncompatible{
    "Cette Mise à jour n'est pas compatible avec la copie installé sur votre PC. Veuillez SVP contacter le "
    "support technique : ",
    "Erreur de paramètres", MsgIcon::Error};

const MessageText kMsgUpdateDone{"Votre copie de logiciel a été mis à jour avec succès", "Mise à jour terminée",
                                 MsgIcon::Information};

// Btn_ExitClick treats any answer other than OK as a refusal.
const MessageText kMsgConfirmExit{"Etes vous sur de vouloir Quitter le DuZired ?", "Confirmation de Fermeture",
                                  MsgIcon::Warning, MsgButtons::OKCancel};

// The trailing space separates the text from the sizes passed as suffix.
const MessageText kMsgNoRoomForCopies{
    "Espace disque insuffisant : avant de modifier l'installation, la mise à jour garde une copie de chaque "
    "fichier qu'elle va modifier, afin de pouvoir tout remettre en état en cas d'échec. Aucun fichier n'a été "
    "modifié. Veuillez SVP libérer de l'espace sur le disque de l'installation puis recommencer. ",
    "Erreur d'espace disque", MsgIcon::Error};

// The reason passed as suffix follows the colon.
const MessageText kMsgCopiesFailed{
    "La mise à jour n'a pas pu garder une copie des fichiers qu'elle va modifier ; aucun fichier n'a été "
    "modifié : ",
    "Erreur de mise à jour", MsgIcon::Error};

const MessageText kMsgRestored{
    "La mise à jour n'a pas pu aboutir. L'installation a été restaurée telle qu'elle était avant la mise à jour.",
    "Installation restaurée", MsgIcon::Warning};

// Information icon, unlike the Warning of the after-run text; the suffix is the installation
// folder.
const MessageText kMsgRestoredAtStart{
    "Une mise à jour précédente a été interrompue avant sa fin. L'installation a été restaurée telle qu'elle "
    "était avant cette mise à jour : ",
    "Installation restaurée", MsgIcon::Information};

// The suffix is the comma-separated list of files that could not be put back.
const MessageText kMsgRestoreIncomplete{
    "L'installation n'a pas pu être entièrement restaurée : des fichiers sont ouverts par un autre programme. "
    "Veuillez SVP fermer ce programme puis relancer DuZired, qui terminera la restauration. Fichiers : ",
    "Restauration incomplète", MsgIcon::Error};

// Text and suffix are joined before conversion, so the suffix must be UTF-8 like the literal
// texts.
MsgResult ShowMessage(const MessageText& m, const std::string& suffix) {
  return Dialogs().MessageBox(Utf8ToCp1252(std::string(m.Text) + suffix), Utf8ToCp1252(m.Caption), m.Buttons,
                              m.Icon);
}

}  // namespace duz::app
