export {
  Button,
  LinkButton,
  Card,
  Field,
  Input,
  Select,
  ChoiceSelect,
  MessageLine,
  Spinner,
  LoadingPage,
} from './components';
export type { ButtonProps, ButtonVariant, ChoiceSelectProps } from './components';
export { PasswordField } from './PasswordField';
export type { PasswordFieldProps } from './PasswordField';
export * from './Icons';
